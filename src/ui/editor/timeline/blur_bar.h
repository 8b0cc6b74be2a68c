#pragma once

#include <memory>

#include "ui/editor/timeline/segment_bar.h"

class QSlider;

namespace vm {

// The blur bar: the blur-region track under a header with the selected region's style
// menu, its strength slider (or, for a solid box, its colour swatches), its delete button,
// and the add menu.
class BlurBar : public SegmentBar {
    Q_OBJECT

  public:
    // The fills offered for a solid box, in order; a box without one is drawn in the first.
    static constexpr const char* kSwatches[] = {"#17171B", "#FFFFFF", "#8A8F98", "#D64541",
                                                "#E8913A", "#3FA45B", "#3B7DD8", "#6C5CE7",
                                                "#E86FA9", "#1B4B5A"};

    BlurBar(EditSession& edits, EditorPreview& preview, QWidget* parent = nullptr);
    TimelineBarButton* styleButton() const { return style_; }
    QSlider* strengthSlider() const { return strength_; }
    QWidget* swatches() const { return swatches_; }
    TimelineBarButton* addButton() const { return add_; }
    void fillMenu(QMenu& menu, const Uuid& id);

  protected:
    void refreshControls() override;

  private:
    TimelineBarButton* style_ = nullptr;
    QSlider* strength_ = nullptr;
    std::unique_ptr<EditGesture> dragging_;  // a drag of the strength knob
    QWidget* swatches_ = nullptr;
    TimelineBarButton* delete_ = nullptr;
    TimelineBarButton* add_ = nullptr;
};

}  // namespace vm
