#pragma once

#include <memory>
#include <optional>

#include "ui/editor/timeline/segment_bar.h"

class QLineEdit;

namespace vm {

class Popover;
class TextAnimationPicker;
class TextPositionPicker;
class TextStylePicker;

// The text bar: the text track under a header with the selected text's words (and, for a
// lower third, its second line), its style menu, the popovers for its position, size and
// colours, and entrance animation, its delete button, and the add menu.
// Typed words go into the edit at once and are saved when the field loses focus or
// Return is pressed, and when the bar goes away with unsaved words.
class TextBar : public SegmentBar {
    Q_OBJECT

  public:
    TextBar(EditSession& edits, EditorPreview& preview, QWidget* parent = nullptr);
    ~TextBar() override;
    QLineEdit* wordsField() const { return words_; }
    QLineEdit* subtextField() const { return subtext_; }
    TimelineBarButton* styleButton() const { return style_; }
    TimelineBarButton* positionButton() const { return position_; }
    TimelineBarButton* paintButton() const { return paint_; }
    TimelineBarButton* animationButton() const { return animation_; }
    TextPositionPicker* positionPicker() const { return positionPicker_; }
    TextStylePicker* stylePicker() const { return stylePicker_; }
    TextAnimationPicker* animationPicker() const { return animationPicker_; }
    Popover* positionPopover() const { return positionPopover_; }
    Popover* stylePopover() const { return stylePopover_; }
    Popover* animationPopover() const { return animationPopover_; }
    TimelineBarButton* addButton() const { return add_; }
    void fillMenu(QMenu& menu, const Uuid& id);

  protected:
    void refreshControls() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The position, size-and-colours and animation buttons with their popovers. The first
    // two take an undo snapshot as they open, so all that is done in one opening is undone
    // at once; an animation pick that changes the text takes its own.
    void addPickers();
    void writeText(bool subtext, const QString& value);
    void saveTyped();

    QLineEdit* words_ = nullptr;
    QLineEdit* subtext_ = nullptr;
    TimelineBarButton* style_ = nullptr;
    TimelineBarButton* position_ = nullptr;
    TimelineBarButton* paint_ = nullptr;
    TimelineBarButton* animation_ = nullptr;
    Popover* positionPopover_ = nullptr;
    Popover* stylePopover_ = nullptr;
    Popover* animationPopover_ = nullptr;
    TextPositionPicker* positionPicker_ = nullptr;
    TextStylePicker* stylePicker_ = nullptr;
    TextAnimationPicker* animationPicker_ = nullptr;
    std::optional<Uuid> pickersFor_;  // the text the popovers were last opened for
    TimelineBarButton* delete_ = nullptr;
    TimelineBarButton* add_ = nullptr;
    std::unique_ptr<EditGesture> typing_;  // the typing in the word fields, until it ends
};

}  // namespace vm
