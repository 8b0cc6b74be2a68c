#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "editor/edit_session.h"
#include "ui/editor/timeline/timeline_bar.h"

class QAction;
class QMenu;
class QSlider;

namespace vm {

class EditorExport;
class EditorPreview;
class NarrationController;
class VoiceLevelMeter;
class VoiceoverTimelineView;

// What a take leaves of the recording's own audio under it, in menu order.
enum class OriginalAudioLevel { muted, lowered, full };

struct OriginalAudioChoice {
    OriginalAudioLevel level;
    double value;  // written to originalVolume
    const char* title;
    const char* symbol;
};
inline constexpr OriginalAudioChoice kOriginalAudioLevels[] = {
    {OriginalAudioLevel::muted, 0.0, "Muted", "speaker.slash"},
    {OriginalAudioLevel::lowered, 0.25, "Lowered", "speaker.wave.1"},
    {OriginalAudioLevel::full, 1.0, "Full", "speaker.wave.3"},
};

// The level nearest to `originalVolume` (held within 0 … 1, not a number counts as 0);
// the earlier level wins a tie.
const OriginalAudioChoice& nearestOriginalAudioLevel(double originalVolume);
// Whether the menu marks `choice` for `originalVolume`: within 0.01 of it.
bool originalAudioLevelMatches(const OriginalAudioChoice& choice, double originalVolume);

// The narration bar: a header titled "Voiceover" with the controls of the narration's
// phase, above the narration lane. While idle: with nothing selected "Record Voiceover";
// with a take selected its volume slider (0 to 2) and Original Audio menu, "Re-record" and
// delete; with a mute section selected "Record Here" and delete; always the Add menu (mute
// a section, import an audio file). While a take is prepared or counted down: "Cancel";
// while it records: the level meter, "Finish" and "Cancel"; while it is saved: a spinner.
// The lane takes the pointer only while idle and shows the take being recorded. The bar
// keeps no state: it shows the narration controller, the edit session's narration segments,
// the preview's playhead and whether an export runs, and calls the controller and the
// session; a volume-slider drag is one undo step and one save. The parts (and `narration`)
// must outlive the bar; without a NarrationController the record and import controls do
// nothing. Main thread.
class VoiceoverTrackBar : public TimelineBar {
    Q_OBJECT

  public:
    VoiceoverTrackBar(EditSession& edits, EditorPreview& preview, const EditorExport& exporter,
                      NarrationController* narration, QWidget* parent = nullptr);

    VoiceoverTimelineView* lane() const { return lane_; }
    TimelineBarButton* recordButton() const { return record_; }
    TimelineBarButton* deleteButton() const { return delete_; }
    TimelineBarButton* addButton() const { return add_; }
    TimelineBarButton* originalAudioButton() const { return original_; }
    QSlider* volumeSlider() const { return volume_; }
    TimelineBarButton* cancelButton() const { return cancel_; }
    TimelineBarButton* finishButton() const { return finish_; }
    VoiceLevelMeter* meter() const { return meter_; }
    QWidget* spinner() const { return spinner_; }

    // The context menu of the segment `id`.
    void fillMenu(QMenu& menu, const Uuid& id);
    // The Original Audio menu of the take `id` as it stands.
    void fillOriginalAudioMenu(QMenu& menu, const Uuid& id);
    // Asks for the audio file to import; by default the desktop's open panel.
    void setImportChooser(std::function<std::optional<std::filesystem::path>()> choose) {
        chooseImport_ = std::move(choose);
    }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh();
    void refreshHeader();
    void updateMenuIcons();
    void volumeEdited(int value);
    void importAudio();

    EditSession& edits_;
    EditorPreview& preview_;
    const EditorExport& exporter_;
    NarrationController* voice_ = nullptr;
    VoiceoverTimelineView* lane_ = nullptr;
    QWidget* speaker_ = nullptr;
    QSlider* volume_ = nullptr;
    std::unique_ptr<EditGesture> volumeDrag_;  // a drag of the volume knob
    TimelineBarButton* original_ = nullptr;
    TimelineBarButton* record_ = nullptr;
    TimelineBarButton* delete_ = nullptr;
    TimelineBarButton* add_ = nullptr;
    QAction* addMute_ = nullptr;
    QAction* addImport_ = nullptr;
    TimelineBarButton* cancel_ = nullptr;
    VoiceLevelMeter* meter_ = nullptr;
    TimelineBarButton* finish_ = nullptr;
    QWidget* spinner_ = nullptr;
    std::optional<Uuid> sliderSegment_;  // the take the slider was built for
    std::function<std::optional<std::filesystem::path>()> chooseImport_;
};

}  // namespace vm
