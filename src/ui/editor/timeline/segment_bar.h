#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/edit_session.h"
#include "models/edit_segments.h"
#include "ui/editor/timeline/segment_track_view.h"
#include "ui/editor/timeline/timeline_bar.h"

class QLineEdit;
class QSlider;

namespace vm {

class EditSession;
class EditorPreview;
class Popover;
class TextAnimationPicker;
class TextPositionPicker;
class TextStylePicker;
struct ComposeSettings;

// A bar holding one segment track of the edit: it hands the track the edit session's
// segments of its kind, the selection, the time mapping and the preview's playhead on every
// change, and turns the track's gestures into the preview's seek and the session's undo
// step and save. Subclasses add the header controls of their kind. `edits` and `preview`
// must outlive the bar. Main thread.
class SegmentBar : public TimelineBar {
    Q_OBJECT

  public:
    SegmentTrackView* track() const { return track_; }

  protected:
    struct Binding {
        std::function<std::vector<SegmentSpan>(const EditSession&)> spans;
        std::function<std::optional<Uuid>(const EditSession&)> selectedID;
        std::function<void(EditSession&, const std::optional<Uuid>&)> select;
    };

    SegmentBar(EditSession& edits, EditorPreview& preview, const QString& title,
               std::string_view symbol, SegmentTrackParams params, SegmentTrackView::Look look,
               Binding binding, QWidget* parent);
    // Called after the track shows the model's state anew.
    virtual void refreshControls() {}
    // The add controls are disabled for recordings shorter than half a second.
    bool canAdd() const;
    // A pull-down of the header whose menu is rebuilt each time it opens.
    TimelineBarButton* addMenuButton(std::string_view symbol, const QString& text,
                                     std::function<void(QMenu&)> fill);
    // The header's destructive delete button: "Delete" beside the trash symbol, or the
    // symbol alone (the text and blur bars).
    enum class DeleteLabel { textAndSymbol, symbolOnly };
    TimelineBarButton* addDeleteButton(const QString& toolTip, std::function<void()> action,
                                       DeleteLabel label = DeleteLabel::textAndSymbol);

    EditSession& edits_;
    EditorPreview& preview_;

  private:
    void refresh();

    Binding binding_;
    SegmentTrackView* track_ = nullptr;
};

// The zoom bar: the zoom track under a header with the selected zoom's level menu and
// delete button and "Add zoom" at the playhead.
class ZoomBar : public SegmentBar {
    Q_OBJECT

  public:
    static constexpr double kLevels[] = {1.2, 1.5, 1.8, 2.2, 2.6, 3.0};

    ZoomBar(EditSession& edits, EditorPreview& preview, QWidget* parent = nullptr);
    TimelineBarButton* levelButton() const { return level_; }
    TimelineBarButton* addButton() const { return add_; }
    void fillMenu(QMenu& menu, const Uuid& id);
    // "%.1f×": 2 reads 2.0×.
    static QString levelLabel(double level);
    // The strength of an unselected zoom pill's top colour: 0.55 up to 0.9 from 1.2× to 3×.
    static double pillOpacity(double scale);

  protected:
    void refreshControls() override;

  private:
    TimelineBarButton* level_ = nullptr;
    TimelineBarButton* delete_ = nullptr;
    TimelineBarButton* add_ = nullptr;
};

// The scenes bar: the single-row scene track under a header with the selected scene's
// mode menu and delete button, the scene transition menu and the add menu.
class ScenesBar : public SegmentBar {
    Q_OBJECT

  public:
    static constexpr double kTransitions[] = {0, 0.3, 0.45, 0.6, 0.8, 1.2};

    ScenesBar(EditSession& edits, EditorPreview& preview, QWidget* parent = nullptr);
    TimelineBarButton* addButton() const { return add_; }
    TimelineBarButton* modeButton() const { return mode_; }
    TimelineBarButton* transitionButton() const { return transition_; }
    void fillMenu(QMenu& menu, const Uuid& id);
    // "Instant" for 0, else "%.2gs".
    static QString transitionLabel(double seconds);

  protected:
    void refreshControls() override;

  private:
    TimelineBarButton* mode_ = nullptr;
    TimelineBarButton* delete_ = nullptr;
    TimelineBarButton* transition_ = nullptr;
    TimelineBarButton* add_ = nullptr;
};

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
