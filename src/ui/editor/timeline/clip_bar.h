#pragma once

#include "ui/editor/timeline/timeline_bar.h"

namespace vm {

class ClipsTimelineView;
class AudioAnalysis;
class EditSession;
class EditorPreview;

// The clip bar: the clip row under a header whose controls cut idle stretches ("Auto"),
// reset the trim, open the Remove Silence panel, set the selected clip's speed, split the
// clip under the playhead and cut out the selected clip. Every clip has a context menu
// (split, speed, delete). It reads the edit session and the preview (filmstrip, playhead)
// on every change and edits only through the session's operations; the parts must outlive
// the bar. Main thread.
class ClipBar : public TimelineBar {
    Q_OBJECT

  public:
    // The speeds offered, in menu order.
    static constexpr double kSpeeds[] = {0.5, 1, 1.5, 2, 3, 4};

    ClipBar(EditSession& edits, EditorPreview& preview, AudioAnalysis& audio,
            QWidget* parent = nullptr);

    ClipsTimelineView* row() const { return row_; }
    TimelineBarButton* autoButton() const { return auto_; }
    TimelineBarButton* speedButton() const { return speed_; }
    TimelineBarButton* deleteButton() const { return delete_; }

    // What the Auto menu and the clip's context menu offer, as the edit stands now.
    void fillAutoMenu(QMenu& menu);
    void fillClipMenu(QMenu& menu, const Uuid& id);

  private:
    void refresh();
    void fillSpeedMenu(QMenu& menu);

    EditSession& edits_;
    EditorPreview& preview_;
    AudioAnalysis& audio_;
    ClipsTimelineView* row_ = nullptr;
    TimelineBarButton* auto_ = nullptr;
    TimelineBarButton* speed_ = nullptr;
    TimelineBarButton* split_ = nullptr;
    TimelineBarButton* delete_ = nullptr;
};

// Opens the Remove Silence panel when the audio is ready: the plan is made for the current
// clips and options first. The audio bar's button and the clip bar's Auto menu share it.
void openSilencePanel(AudioAnalysis& audio);

}  // namespace vm
