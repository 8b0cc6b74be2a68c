#include "ui/editor/narration/voiceover_track_bar.h"

#include <QEvent>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

#include "editor/edit_session.h"
#include "editor/editor_export.h"
#include "editor/editor_preview.h"
#include "editor/narration_controller.h"
#include "ui/editor/narration/voiceover_recording_overlay.h"
#include "ui/editor/narration/voiceover_timeline_view.h"
#include "ui/kit/spinner.h"
#include "ui/kit/symbols.h"

namespace vm {

namespace {

constexpr double kShortestRecording = 0.5;  // seconds; below it nothing can be recorded or added
constexpr int kSliderSteps = 100;           // per unit of volume

// A symbol in the caption2 size and the secondary colour, redrawn with the palette.
class SymbolLabel : public QWidget {
  public:
    SymbolLabel(std::string_view symbol, QWidget* parent) : QWidget(parent), symbol_(symbol) {
        setFixedSize(12, TimelineBar::kHeaderHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor color = palette().color(QPalette::WindowText);
        color.setAlphaF(0.55f);
        drawSymbol(p, symbol_, QRectF(1, height() / 2.0 - 5, 10, 10), color);
    }

  private:
    std::string symbol_;
};

std::optional<VoiceoverSegment> findVoice(const EditSession& edits, const Uuid& id) {
    for (const VoiceoverSegment& s : edits.settings().voiceovers) {
        if (s.id == id)
            return s;
    }
    return std::nullopt;
}

QIcon menuIcon(const QWidget* owner, std::string_view symbol) {
    return symbolIcon(symbol, owner->palette().color(QPalette::WindowText), 12,
                      owner->devicePixelRatioF());
}

}  // namespace

const OriginalAudioChoice& nearestOriginalAudioLevel(double originalVolume) {
    double v = std::isnan(originalVolume) ? 0 : std::clamp(originalVolume, 0.0, 1.0);
    const OriginalAudioChoice* best = &kOriginalAudioLevels[0];
    for (const OriginalAudioChoice& c : kOriginalAudioLevels) {
        if (std::abs(c.value - v) < std::abs(best->value - v))
            best = &c;
    }
    return *best;
}

bool originalAudioLevelMatches(const OriginalAudioChoice& choice, double originalVolume) {
    double v = std::isnan(originalVolume) ? 0 : std::clamp(originalVolume, 0.0, 1.0);
    return std::abs(choice.value - v) < 0.01;
}

VoiceoverTrackBar::VoiceoverTrackBar(EditSession& edits, EditorPreview& preview,
                                     const EditorExport& exporter, NarrationController* narration,
                                     QWidget* parent)
    : TimelineBar("Voiceover", "mic", parent),
      edits_(edits),
      preview_(preview),
      exporter_(exporter),
      voice_(narration) {
    setObjectName("editor.timeline.voiceover");

    speaker_ = new SymbolLabel("speaker.wave.2.fill", this);
    addControl(speaker_);
    volume_ = new QSlider(Qt::Horizontal, this);
    volume_->setRange(0, 2 * kSliderSteps);
    volume_->setFixedWidth(80);
    volume_->setFocusPolicy(Qt::NoFocus);
    volume_->setToolTip("Voiceover volume");
    connect(volume_, &QSlider::sliderPressed, this,
            [this] { volumeDrag_ = std::make_unique<EditGesture>(edits_); });
    connect(volume_, &QSlider::valueChanged, this, &VoiceoverTrackBar::volumeEdited);
    connect(volume_, &QSlider::sliderReleased, this, [this] { volumeDrag_.reset(); });
    addControl(volume_);

    original_ = new TimelineBarButton("speaker.slash", "Original: Muted", this);
    original_->setToolTip("What happens to the recording’s own audio under this take");
    original_->setPopupMode(QToolButton::InstantPopup);
    auto* originalMenu = new QMenu(original_);
    connect(originalMenu, &QMenu::aboutToShow, this, [this, originalMenu] {
        originalMenu->clear();
        if (sliderSegment_)
            fillOriginalAudioMenu(*originalMenu, *sliderSegment_);
    });
    original_->setMenu(originalMenu);
    addControl(original_);

    record_ = new TimelineBarButton("mic.fill", "Record Voiceover", this);
    connect(record_, &QToolButton::clicked, this, [this] {
        if (voice_)
            voice_->startRecording();
    });
    addControl(record_);

    delete_ = new TimelineBarButton("trash", QString(), this);
    delete_->setDestructive(true);
    delete_->setToolTip("Delete (⌫) — the original audio comes back");
    connect(delete_, &QToolButton::clicked, this, [this] { edits_.deleteSelectedVoice(); });
    addControl(delete_);

    add_ = new TimelineBarButton("plus", "Add", this);
    add_->setToolTip(
        "Mute a stretch of the original audio, or place an audio file at the playhead");
    add_->setPopupMode(QToolButton::InstantPopup);
    auto* addMenu = new QMenu(add_);
    addMute_ = addMenu->addAction("Mute a Section");
    connect(addMute_, &QAction::triggered, this, [this] {
        if (voice_)
            voice_->addMuteAtPlayhead();
    });
    addImport_ = addMenu->addAction("Import Audio File…");
    connect(addImport_, &QAction::triggered, this, &VoiceoverTrackBar::importAudio);
    updateMenuIcons();
    add_->setMenu(addMenu);
    addControl(add_);

    meter_ = new VoiceLevelMeter(this);
    meter_->setFixedSize(64, 6);
    meter_->setToolTip("Microphone level");
    meter_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    addControl(meter_);
    finish_ = new TimelineBarButton("stop.fill", "Finish", this);
    finish_->setToolTip("Keep this take (Space)");
    connect(finish_, &QToolButton::clicked, this, [this] {
        if (voice_)
            voice_->finishRecording();
    });
    addControl(finish_);
    cancel_ = new TimelineBarButton("", "Cancel", this);
    cancel_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(cancel_, &QToolButton::clicked, this, [this] {
        if (voice_)
            voice_->cancelRecording();
    });
    addControl(cancel_);
    spinner_ = new Spinner(this);
    addControl(spinner_);

    lane_ = new VoiceoverTimelineView(this);
    EditSession* m = &edits;
    TimelineTrackCallbacks callbacks = modelTrackCallbacks(edits, preview);
    lane_->setActions({
        [m](const VoiceoverSegment& placed) {
            m->setVoicePlacement(placed.id, placed.start, placed.end, placed.fileOffset);
        },
        [m](const std::optional<Uuid>& id) { m->setSelectedVoiceID(id); },
        callbacks.onSeek,
        callbacks.edit,
    });
    lane_->setMenuFor([this](QMenu& menu, const Uuid& id) { fillMenu(menu, id); });
    setTrack(lane_);

    connect(&edits, &EditSession::changed, this, &VoiceoverTrackBar::refresh);
    connect(&preview, &EditorPreview::changed, this, &VoiceoverTrackBar::refresh);
    // The exporter passes every preview change on too; of its own it only changes the header.
    connect(&exporter, &EditorExport::changed, this, &VoiceoverTrackBar::refreshHeader);
    connect(&preview, &EditorPreview::playheadChanged, this, [this](double time) {
        lane_->setCurrentTime(time);
        if (voice_ && voice_->phase().isRecording())
            refresh();
    });
    if (voice_) {
        connect(voice_, &NarrationController::changed, this, &VoiceoverTrackBar::refresh);
        connect(voice_, &VoiceoverController::phaseChanged, this, &VoiceoverTrackBar::refresh);
        connect(voice_, &VoiceoverController::envelopesChanged, this, [this] {
            refresh();
            lane_->update();
        });
    }
    refresh();
}

void VoiceoverTrackBar::changeEvent(QEvent* event) {
    TimelineBar::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateMenuIcons();
}

// The Add menu's symbols are drawn in the bar's text colour, again after a change of the
// appearance.
void VoiceoverTrackBar::updateMenuIcons() {
    addMute_->setIcon(menuIcon(this, "speaker.slash"));
    addImport_->setIcon(menuIcon(this, "square.and.arrow.down"));
}

void VoiceoverTrackBar::refresh() {
    const VoiceoverPhase phase = voice_ ? voice_->phase() : VoiceoverPhase{};
    lane_->setSegments(edits_.settings().voiceovers, timelineMapping(edits_));
    lane_->setSelectedID(edits_.selectedVoiceID());
    lane_->setCurrentTime(preview_.currentTime());
    if (voice_) {
        lane_->setEnvelopes(&voice_->envelopes());
        lane_->setMissingFiles(voice_->missingFiles());
    }
    std::optional<LiveTakeOverlay> live;
    if (phase.isRecording()) {
        double start = phase.recordingStart;
        double now = preview_.currentTime();
        live = LiveTakeOverlay{start, now >= start ? now : start, voice_->inputLevel()};
    }
    lane_->setLiveTake(live);
    lane_->setInteractive(phase.isIdle());
    refreshHeader();
}

void VoiceoverTrackBar::refreshHeader() {
    using Kind = VoiceoverPhase::Kind;
    const VoiceoverPhase phase = voice_ ? voice_->phase() : VoiceoverPhase{};
    const bool idle = phase.isIdle();
    const std::optional<VoiceoverSegment> selected = edits_.selectedVoice();
    const bool take = idle && selected && selected->file.has_value();

    speaker_->setVisible(take);
    volume_->setVisible(take);
    original_->setVisible(take);
    sliderSegment_ = take ? std::optional<Uuid>(selected->id) : std::nullopt;
    if (take && !volume_->isSliderDown()) {
        const QSignalBlocker quiet(volume_);
        volume_->setValue(
            static_cast<int>(std::lround(std::clamp(selected->volume, 0.0, 2.0) * kSliderSteps)));
    }
    if (take) {
        const OriginalAudioChoice& level = nearestOriginalAudioLevel(selected->originalVolume);
        original_->setText(QStringLiteral("Original: ") + level.title);
        original_->setSymbol(level.symbol);
    }

    record_->setVisible(idle);
    if (!selected) {
        record_->setText("Record Voiceover");
        record_->setToolTip(
            "Re-record the narration from the playhead: the video plays while you speak — "
            "Space to finish, Esc to cancel. The original audio there is replaced.");
        record_->setEnabled(!exporter_.isExporting() &&
                            preview_.outputDuration() >= kShortestRecording);
    } else {
        record_->setText(selected->file ? "Re-record" : "Record Here");
        record_->setToolTip(selected->file
                                ? "Record this section again — the new take replaces this one"
                                : "Record new narration over exactly this section");
        record_->setEnabled(!exporter_.isExporting());
    }
    delete_->setVisible(idle && selected.has_value());
    add_->setVisible(idle);
    add_->setEnabled(!exporter_.isExporting() &&
                     edits_.recording().sourceDuration >= kShortestRecording);

    const bool counting = phase.kind == Kind::countdown || phase.kind == Kind::preparing;
    cancel_->setVisible(counting || phase.isRecording());
    cancel_->setToolTip(counting ? "Esc" : "Throw this take away (Esc)");
    meter_->setVisible(phase.isRecording());
    finish_->setVisible(phase.isRecording());
    if (voice_)
        meter_->setLevel(phase.isRecording() ? voice_->inputLevel() : 0);
    spinner_->setVisible(phase.kind == Kind::finishing);
}

void VoiceoverTrackBar::volumeEdited(int value) {
    if (!sliderSegment_)
        return;
    // A click on the groove moves the slider without a drag: an edit of its own.
    edits_.setVoiceVolume(*sliderSegment_, static_cast<double>(value) / kSliderSteps);
}

void VoiceoverTrackBar::fillOriginalAudioMenu(QMenu& menu, const Uuid& id) {
    const std::optional<VoiceoverSegment> segment = findVoice(edits_, id);
    const double v = segment ? segment->originalVolume : 0;
    for (const OriginalAudioChoice& choice : kOriginalAudioLevels) {
        QAction* action = originalAudioLevelMatches(choice, v)
                              ? menu.addAction(menuIcon(this, "checkmark"), choice.title)
                              : menu.addAction(choice.title);
        const double value = choice.value;
        connect(action, &QAction::triggered, this, [this, id, value] {
            if (voice_)
                voice_->setVoiceOriginalVolume(id, value);
        });
    }
}

void VoiceoverTrackBar::fillMenu(QMenu& menu, const Uuid& id) {
    const std::optional<VoiceoverSegment> segment = findVoice(edits_, id);
    const bool take = segment && segment->file.has_value();
    connect(menu.addAction(take ? "Re-record" : "Record Here"), &QAction::triggered, this,
            [this, id] {
                edits_.setSelectedVoiceID(id);
                if (voice_)
                    voice_->startRecording();
            });
    if (take) {
        QMenu* original = menu.addMenu("Original Audio");
        for (const OriginalAudioChoice& choice : kOriginalAudioLevels) {
            const double value = choice.value;
            connect(original->addAction(choice.title), &QAction::triggered, this,
                    [this, id, value] {
                        if (voice_)
                            voice_->setVoiceOriginalVolume(id, value);
                    });
        }
    }
    menu.addSeparator();
    QAction* remove = menu.addAction(take ? "Delete Voiceover" : "Unmute");
    connect(remove, &QAction::triggered, this, [this, id] {
        edits_.setSelectedVoiceID(id);
        edits_.deleteSelectedVoice();
    });
}

void VoiceoverTrackBar::importAudio() {
    if (!voice_ || !voice_->phase().isIdle() || !edits_.recording().session)
        return;
    std::optional<std::filesystem::path> file;
    if (chooseImport_) {
        file = chooseImport_();
    } else {
        QString chosen = QFileDialog::getOpenFileName(
            this, "Choose narration to place at the playhead",
            QStandardPaths::writableLocation(QStandardPaths::MusicLocation),
            "Audio (*.m4a *.mp3 *.wav *.aif *.aiff *.aac *.flac *.ogg *.opus *.caf);;All files "
            "(*)");
        if (!chosen.isEmpty())
            file = std::filesystem::path(chosen.toStdString());
    }
    if (file)
        voice_->importAudioFile(*file);
}

}  // namespace vm
