#pragma once

#include "ui/editor/timeline/timeline_bar.h"

namespace vm {

class AudioTimelineView;
class Popover;
class AudioAnalysis;
class EditSession;
class EditorPreview;
class NarrationController;
class SilenceTrimPanel;

// The audio bar: the audio row under a header with one control, "Remove Silence", which
// opens the Remove Silence panel in a popover above the button. The popover is shown
// exactly while the analysis's showSilencePanel is true; a click outside closes it (and
// writes false back). While it is open the row shows the plan's cuts and the threshold, and
// where narration lowers the recording's sound. The parts (and the narration controller,
// when there is one) must outlive the bar. Main thread.
class AudioBar : public TimelineBar {
    Q_OBJECT

  public:
    AudioBar(AudioAnalysis& audio, EditSession& edits, EditorPreview& preview,
             NarrationController* narration, QWidget* parent = nullptr);
    ~AudioBar() override;

    AudioTimelineView* row() const { return row_; }
    TimelineBarButton* removeSilenceButton() const { return button_; }
    // The popover's panel (exists for the bar's life; visible while the analysis says so).
    SilenceTrimPanel* panel() const { return panel_; }
    QWidget* popover() const;

  private:
    void refresh();

    AudioAnalysis& audio_;
    EditSession& edits_;
    EditorPreview& preview_;
    NarrationController* narration_;
    AudioTimelineView* row_ = nullptr;
    TimelineBarButton* button_ = nullptr;
    Popover* popover_ = nullptr;
    SilenceTrimPanel* panel_ = nullptr;
};

}  // namespace vm
