#pragma once

#include "ui/editor/timeline/segment_bar.h"

namespace vm {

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

}  // namespace vm
