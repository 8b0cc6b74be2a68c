#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "ui/editor/timeline/pill_track.h"
#include "ui/editor/timeline/timeline_row.h"

class QPainter;

namespace vm {

// How every pill row draws what its pills share: rounded corners of 8 points, a label text
// only on lanes at least 20 points high, the track's rounded background in the label
// colour at 6 %, a soft shadow (the shape grown by steps of fading `color`, `offsetY`
// down) and, on the selected pill, a white trim handle 5 points wide and `height` high
// 3 points inside either end.
inline constexpr double kPillCorner = 8;
inline constexpr double kPillTextFromLane = 20;
void paintPillTrackBackground(QPainter& p, const QRectF& track, const QColor& label);
void paintPillShadow(QPainter& p, const QRectF& rect, const QColor& color, double radius,
                     double offsetY);
void paintTrimHandles(QPainter& p, const QRectF& rect, double height);

// A timeline row of pills (the segment tracks, the narration lane): the items it is
// handed, the selection, and the pointer turned into the row's pill-track gesture; a
// context menu is for the pill a press would take. The row shows what its host hands it
// and writes back only through its actions. Main thread.
template <class Item>
class PillTrackRow : public TimelineRow {
  public:
    using Gesture = PillTrackGesture<Item>;

    void setSelectedID(const std::optional<Uuid>& id);
    void setActions(typename Gesture::Actions actions) { actions_ = std::move(actions); }
    const std::vector<Item>& segments() const { return items_; }
    const std::optional<Uuid>& selectedID() const { return selectedID_; }
    PillTrackGeometry<Item> geometry() const;

  protected:
    PillTrackRow(std::unique_ptr<Gesture> gesture, QWidget* parent);

    // Takes the items and the mapping they are drawn with.
    void setItems(std::vector<Item> items, const TimelineMapping& mapping);
    typename Gesture::State state() const;
    Gesture& gesture() { return *gesture_; }
    const typename Gesture::Actions& actions() const { return actions_; }

    void pointerPressed(QPointF pos) override;
    void pointerMoved(QPointF pos) override;
    void pointerReleased(QPointF pos) override;
    std::optional<Uuid> itemAt(QPointF pos) const override;

  private:
    std::unique_ptr<Gesture> gesture_;
    typename Gesture::Actions actions_;
    std::vector<Item> items_;
    std::optional<Uuid> selectedID_;
};

}  // namespace vm
