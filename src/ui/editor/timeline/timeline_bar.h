#pragma once

#include <QPixmap>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

#include "base/uuid.h"
#include "timeline/clip_map.h"
#include "ui/editor/timeline/pill_track.h"

class QHBoxLayout;
class QMenu;
class QPainter;

namespace vm {

class EditSession;
class EditorPreview;

// What a bar hands every track view it hosts, the same for all of them: seeking (imprecise
// while scrubbing, precise at a release or click), the edit drag (EditDrag: its begin
// before a drag's first write, its commit or cancel at the release) and the items of one
// item's context menu. A track never snapshots or saves by itself. Main thread.
struct TimelineTrackCallbacks {
    std::function<void(double time, bool precise)> onSeek;
    EditDragCallbacks edit;
    // Fills `menu` with the context menu of the item `id`; the items read the model when
    // they are chosen.
    std::function<void(QMenu& menu, const Uuid& id)> menuFor;
};

// The callbacks of a track that edits `edits`: the preview's seek, and one EditGesture from
// the drag's begin to its commit, which ends it, or its cancel, which puts back the edit
// from before it with no undo step and no save (shared by every copy; a second begin ends
// the first gesture).
TimelineTrackCallbacks modelTrackCallbacks(EditSession& edits, EditorPreview& preview);

// The time mapping every track of the editor draws with, made anew from the session's clips
// and the recording's unclamped source duration; its own sourceDuration is at least 0.1.
TimelineMapping timelineMapping(const EditSession& edits);

struct TimelineBlock;

// Where a row draws a clip block: 1.5 points given up on each side that touches another
// block (neighbours 3 points apart), at least 1 point wide, `height` tall.
QRectF drawnBlockRect(const TimelineBlock& block, double height);
// A transparent picture of `size` points at the device ratio, for a row's cached drawing.
QPixmap transparentPicture(QSize size, double devicePixelRatio);

// Text of a clip speed: "2×" for a whole speed, "1.5×" ("%.1f×") otherwise.
QString speedLabel(double speed);

// The playhead of a row: a white bar 2.5 points wide and `height` tall with a soft black
// shadow, its left edge at `left`.
void paintTimelinePlayhead(QPainter& painter, double left, double height);
constexpr double kTimelinePlayheadWidth = 2.5;

// A control of a bar's header at the small control size: a symbol and an optional text,
// or, with a menu, a pull-down whose face shows them. Its symbol follows the palette.
class TimelineBarButton : public QToolButton {
    Q_OBJECT

  public:
    TimelineBarButton(std::string_view symbol, const QString& text, QWidget* parent = nullptr);
    void setSymbol(std::string_view symbol);
    // Destructive buttons (delete) draw their symbol and text in red.
    void setDestructive(bool destructive);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void updateIcon();

    std::string symbol_;
    bool destructive_ = false;
};

// The frame every timeline bar shares: a header row 22 points high (the title with its
// symbol at the left in the caption font at medium weight and the secondary colour, the
// bar's controls at the right, 8 points apart) above the bar's track view, 4 points
// between them. The bar keeps no state of its own. Main thread.
class TimelineBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeaderHeight = 22;

    TimelineBar(const QString& title, std::string_view symbol, QWidget* parent = nullptr);

    // Appends a control at the header's right end (the bar owns it).
    void addControl(QWidget* control);
    // Puts the track view under the header (the bar owns it).
    void setTrack(QWidget* track);
    QWidget* track() const { return track_; }
    const QString& title() const { return title_; }

  private:
    class Title;

    QString title_;
    QHBoxLayout* header_ = nullptr;
    QWidget* track_ = nullptr;
};

}  // namespace vm
