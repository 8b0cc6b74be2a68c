#pragma once

#include <functional>
#include <vector>

#include "models/looks.h"
#include "ui/editor/inspector/tile_picker.h"

class QVariantAnimation;

namespace vm {

// The webcam bubble's outline and rim, chosen from samples drawn with the frame composer's
// own outlines and rim colours. The pickers show the selection they are given and hand a
// click to `onPick`, also one on the chosen sample; the caller decides what a pick of the
// current value does. Main thread.

// One shape sample: the outline in a 30 × 26 box, its name below, on a rounded ground that
// is stronger while selected or under the pointer.
class CameraShapeTile : public PickerTile {
    Q_OBJECT

  public:
    CameraShapeTile(CameraShape shape, QWidget* parent = nullptr);
    CameraShape shape() const { return shape_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CameraShape shape_;
};

// "Shape" over a row of the five shapes sharing its width.
class CameraShapePicker : public EnumTilePicker<CameraShape, CameraShapeTile> {
    Q_OBJECT

  public:
    CameraShapePicker(std::function<void(CameraShape)> onPick, QWidget* parent = nullptr);
};

// One rim sample: a 22-point disc of the rim's gradient (for none, a faint disc with a
// slash), a ring while selected, grown to 1.08 while the pointer is over it.
class RimSwatch : public PickerTile {
    Q_OBJECT

  public:
    RimSwatch(CameraBorder border, QWidget* parent = nullptr);
    CameraBorder border() const { return border_; }
    // The current growth: 1, or on its way to 1.08 while hovered.
    double scale() const { return scale_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged() override;
    bool hitButton(const QPoint& pos) const override;

  private:
    CameraBorder border_;
    double scale_ = 1;
    QVariantAnimation* growth_;
};

// "Border" over a row of the eight rims.
class CameraBorderPicker : public EnumTilePicker<CameraBorder, RimSwatch> {
    Q_OBJECT

  public:
    CameraBorderPicker(std::function<void(CameraBorder)> onPick, QWidget* parent = nullptr);
    const std::vector<RimSwatch*>& swatches() const { return tiles(); }
};

}  // namespace vm
