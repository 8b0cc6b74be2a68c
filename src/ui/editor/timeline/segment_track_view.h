#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QRectF>
#include <QTimer>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/editor/timeline/pill_track_row.h"
#include "ui/editor/timeline/segment_track.h"

namespace vm {

// How one pill looks: its body gradient, outline and shadow, and its label row (a symbol,
// then a text from a pill width above `textFromWidth` on lanes at least 20 points high).
struct SegmentPillFace {
    QColor top;
    QColor bottom;
    double strokeOpacity = 0.15;
    double strokeWidth = 1;
    double shadowOpacity = 0.12;
    double shadowRadius = 1;
    std::string symbol;
    double symbolSize = 10;
    QString text;
    double textFromWidth = 58;
    double spacing = 4;
    double rightPadding = 6;
};

// The segment track: the segments of one kind (zooms, scenes, texts or blur regions) as
// pills over the edited timeline, on packed lanes or one fixed row, with a white playhead.
// Pointer presses, moves and releases go to SegmentTrackGesture; a secondary click on a
// pill opens the host's context menu for it (the pill a press would take). Its height
// follows the number of lanes, and while shown a change of the lane count moves the height
// and the pills to their new places on a spring. Main thread.
class SegmentTrackView : public PillTrackRow<SegmentSpan> {
    Q_OBJECT

  public:
    struct Look {
        QString emptyText;        // shown while the edit has no segment of this kind at all
        double handleInset = 10;  // a trim handle is max(laneHeight − inset, 8) high
        // The face of segment `index` as selected or not.
        std::function<SegmentPillFace(std::size_t index, bool selected)> face;
    };

    SegmentTrackView(SegmentTrackParams params, Look look, QWidget* parent = nullptr);

    void setSegments(std::vector<SegmentSpan> segments, const TimelineMapping& mapping);

    // Whether a change of the lane count is still moving the pills.
    bool isMovingLanes() const { return laneTimer_.isActive(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // `rect`: where the pill is drawn (its place in the geometry, or on its way there).
    void paintPill(QPainter& p, const SegmentTrackGeometry::Pill& pill, const QRectF& rect,
                   bool selected, double laneHeight, const QFont& labelFont);
    void updateHeight();
    // Where the pills and the bottom edge are drawn now, by segment identity.
    std::map<Uuid, QRectF> shownPills(const SegmentTrackGeometry& g) const;
    double shownHeight(const SegmentTrackGeometry& g) const;
    double laneProgress() const;

    Look look_;
    // The lane change under way: where the pills and the height started from.
    std::map<Uuid, QRectF> fromPills_;
    double fromHeight_ = 0;
    QElapsedTimer laneClock_;
    QTimer laneTimer_;
};

}  // namespace vm
