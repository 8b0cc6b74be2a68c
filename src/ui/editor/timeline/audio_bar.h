#pragma once

#include "ui/editor/timeline/timeline_bar.h"

namespace vm {

class AudioTimelineView;
class Popover;
class EditorModel;
class SilenceTrimPanel;

// The audio bar: the audio row under a header with one control, "Remove Silence", which
// opens the Remove Silence panel in a popover above the button. The popover is shown
// exactly while the model's showSilencePanel is true; a click outside closes it (and
// writes false back). While it is open the row shows the plan's cuts and the threshold.
// `model` must outlive the bar. Main thread.
class AudioBar : public TimelineBar {
    Q_OBJECT

  public:
    explicit AudioBar(EditorModel& model, QWidget* parent = nullptr);
    ~AudioBar() override;

    AudioTimelineView* row() const { return row_; }
    TimelineBarButton* removeSilenceButton() const { return button_; }
    // The popover's panel (exists for the bar's life; visible while the model says so).
    SilenceTrimPanel* panel() const { return panel_; }
    QWidget* popover() const;

  private:
    void refresh();

    EditorModel& model_;
    AudioTimelineView* row_ = nullptr;
    TimelineBarButton* button_ = nullptr;
    Popover* popover_ = nullptr;
    SilenceTrimPanel* panel_ = nullptr;
};

}  // namespace vm
