#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "base/uuid.h"
#include "models/kept_range.h"
#include "timeline/clip_map.h"
#include "timeline/timeline_layout.h"

class QMenu;
class QPainter;

namespace vm {

// What every row of the timeline (clips, audio, segments, narration) shares: the time
// mapping it draws with (made from the clips it is handed, or handed in whole), the
// playhead and the strips a move of it paints again, the conversions between points and
// output time with D = max(output duration, 0.1), the mouse (a left-button press, its
// moves and its release become pointer calls while the row takes input) and the context
// menu of the item under the pointer. Main thread.
class TimelineRow : public QWidget {
    Q_OBJECT

  public:
    void setCurrentTime(double time);
    double currentTime() const { return currentTime_; }
    const TimelineMapping& mapping() const { return mapping_; }
    void setMenuFor(std::function<void(QMenu&, const Uuid&)> menuFor) {
        menuFor_ = std::move(menuFor);
    }
    // Fills `menu` with the context menu of the item under `pos`; false where there is none.
    bool fillMenuAt(QMenu& menu, QPointF pos) const;

    // D: the output duration, at least 0.1 (not a number: 0.1).
    double drawDuration() const;
    // The output time under x: min(D, max(x / max(W, 1) × D, 0)).
    double timeAt(double x) const;
    // x of output time `time`: clamp(time, 0, D) / D × W.
    double xAt(double time) const;
    // The playhead's left edge: its bar is centred on xAt(currentTime).
    double playheadLeft() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    explicit TimelineRow(QWidget* parent);

    // The clips (source seconds) and the recording's length, and the mapping made from
    // them; false when they are what the row has.
    bool setClipsAndLength(const std::vector<KeptRange>& clips, double sourceDuration);
    // A mapping made by the host; false when it draws what the row draws.
    bool setMapping(const TimelineMapping& mapping);
    const std::vector<KeptRange>& clips() const { return clips_; }
    // The clips laid out as blocks across the row's width.
    std::vector<TimelineBlock> blocks() const;
    void paintPlayhead(QPainter& painter, double height) const;
    // Sets `member` to `value`; false when it already held it (nothing to draw again).
    template <class T>
    static bool changeTo(T& member, const T& value) {
        if (member == value)
            return false;
        member = value;
        return true;
    }

    virtual bool takesInput() const { return true; }
    virtual void pointerPressed(QPointF) {}
    virtual void pointerMoved(QPointF) {}
    virtual void pointerReleased(QPointF) {}
    // The item a context menu at `pos` is for.
    virtual std::optional<Uuid> itemAt(QPointF) const { return std::nullopt; }
    // What a playhead move paints again: by default the strips it left and entered.
    virtual QRect playheadDamage(double fromTime, double toTime) const;
    // The press under way ends here; its release changes nothing.
    void endPress() { pressed_ = false; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    std::vector<KeptRange> clips_;
    double sourceDuration_ = 0;
    TimelineMapping mapping_{ClipMap({}, 0), 0.1};
    double currentTime_ = 0;
    std::function<void(QMenu&, const Uuid&)> menuFor_;
    bool pressed_ = false;
};

}  // namespace vm
