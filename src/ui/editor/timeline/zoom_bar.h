#pragma once

#include "ui/editor/timeline/segment_bar.h"

namespace vm {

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

}  // namespace vm
