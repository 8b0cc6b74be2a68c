#pragma once

#include <QImage>
#include <QPixmap>

#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "models/kept_range.h"
#include "timeline/clip_map.h"
#include "ui/editor/timeline/clip_row_gesture.h"
#include "ui/editor/timeline/timeline_bar.h"
#include "ui/editor/timeline/timeline_row.h"

namespace vm {

// The clip row: every kept clip as one block along the edited timeline, showing the
// stretch of the filmstrip it covers, a speed badge for a clip off normal speed and, when
// selected, an accent tint, outline and trim grips; a white playhead crosses it. Trims,
// scrubs and clicks follow ClipRowGesture; a secondary click on a block opens the host's
// context menu for that clip.
//
// The row shows what its host hands it (setClips, setSelectedID, setFilmstrip,
// setCurrentTime) and writes back only through its actions. Blocks with their filmstrip
// are painted once into a cached picture, kept until the clips, selection, stills, size
// or palette change; a playhead move repaints only the strips it left and entered. Main
// thread.
class ClipsTimelineView : public TimelineRow {
    Q_OBJECT

  public:
    struct Params {
        double trackHeight = 46;
        ClipRowGesture::Params gesture;
    };

    explicit ClipsTimelineView(Params params, QWidget* parent = nullptr);

    // The clips (source seconds) and the recording's length, from which the row makes its
    // time mapping.
    void setClips(const std::vector<KeptRange>& clips, double sourceDuration);
    void setSelectedID(const std::optional<Uuid>& id);
    // Stills of the whole recording in time order, evenly spread; may be empty.
    void setFilmstrip(const std::vector<QImage>& stills);
    void setActions(ClipRowGesture::Actions actions) { actions_ = std::move(actions); }

    // Text of the speed badge, or empty when the clip shows none at drawn width w: the
    // speed playback uses (clamped to 0.25…4), "2×" for a whole speed, "1.5×" otherwise.
    static QString badgeText(const KeptRange& clip, double drawnWidth);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void pointerPressed(QPointF pos) override;
    void pointerMoved(QPointF pos) override;
    void pointerReleased(QPointF pos) override;
    std::optional<Uuid> itemAt(QPointF pos) const override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    ClipRowGesture::State state() const;
    void invalidate();
    void paintLayer();
    void paintBlock(QPainter& p, const KeptRange& clip, const QRectF& rect, bool selected);
    void paintFilmstrip(QPainter& p, const KeptRange& clip, const QRectF& rect);

    Params params_;
    ClipRowGesture gesture_;
    ClipRowGesture::Actions actions_;
    std::optional<Uuid> selectedID_;
    std::vector<QImage> filmstrip_;
    // Stills scaled once to the device size they are drawn at, keyed on (still, width,
    // height): blocks at one speed share a scale, so a row needs a few sizes at most.
    const QImage& scaledStill(std::size_t index, QSize pixels);
    std::map<std::tuple<std::size_t, int, int>, QImage> scaledStills_;
    QPixmap layer_;  // background and blocks; null when stale
};

}  // namespace vm
