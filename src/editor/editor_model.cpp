#include "editor/editor_model.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <utility>

#include "editor/main_thread.h"
#include "media/player/player.h"
#include "models/activity_log.h"
#include "models/edit_document.h"
#include "models/music_library.h"
#include "models/voiceover_files.h"
#include "platform/desktop/preferences.h"
#include "platform/desktop/workspace.h"
#include "render/edit_settings.h"
#include "render/frame_composer.h"
#include "timeline/camera_timeline.h"

namespace vm {

namespace {

constexpr int kFlashMs = 2200;
constexpr double kTickSeconds = 1.0 / 30;

}  // namespace

QString EditorModel::exportFormatText(ExportFormat format) {
    return format == ExportFormat::gif ? QStringLiteral("GIF") : QStringLiteral("MP4");
}

std::optional<EditorModel::ExportFormat> EditorModel::exportFormatFromText(const QString& text) {
    if (text == QLatin1String("MP4"))
        return ExportFormat::mp4;
    if (text == QLatin1String("GIF"))
        return ExportFormat::gif;
    return std::nullopt;
}

EditorModel::EditorModel(Preferences& preferences, const VoiceoverFactory& makeVoice,
                         QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      player_(std::make_unique<media::Player>()),
      settings_(ComposeSettings::newProject()),
      flashTimer_(new QTimer(this)),
      chase_([this](double time, double tolerance, std::function<void()> landed) {
          // A tolerant seek is a drag through the movie: a nearby key frame may stand in
          // until the exact frame is decoded.
          auto completion = [landed = std::move(landed)](bool) { landed(); };
          if (tolerance > 0) {
              player_->scrub(time, tolerance, std::move(completion));
          } else {
              player_->seek(time, 0, 0, std::move(completion));
          }
      }),
      reveal_([](const std::filesystem::path& file) { workspace::revealFile(file); }) {
    flashTimer_->setSingleShot(true);
    connect(flashTimer_, &QTimer::timeout, this, [this] { setStatusMessage(std::nullopt); });
    timeObserver_ = player_->addPeriodicTimeObserver(kTickSeconds, [this](double t) { onTick(t); });
    connect(player_.get(), &media::Player::rateChanged, this, [this](double rate) {
        if (isPlaying_ != (rate > 0)) {
            isPlaying_ = rate > 0;
            emit changed();
        }
    });
    if (makeVoice) {
        voice_ = makeVoice(*this);
        if (voice_) {
            connect(voice_.get(), &VoiceoverController::phaseChanged, this, &EditorModel::changed);
        }
    }
    readStoredSilenceOptions();
}

EditorModel::~EditorModel() {
    endExport();
    proxyJob_.reset();
    player_->removeObserver(timeObserver_);
    if (audioStop_)
        audioStop_->request_stop();
}

void EditorModel::readStoredSilenceOptions() {
    const auto stored = [this](const char* key, double low, double high) -> std::optional<double> {
        if (!preferences_.contains(key))
            return std::nullopt;
        bool ok = false;
        const double d = preferences_.value(key).toDouble(&ok);
        return ok && !std::isnan(d) ? std::min(high, std::max(d, low)) : low;
    };
    // Both are read before either is assigned: an assignment writes both keys back, which
    // would otherwise replace the stored padding before it was read.
    const auto pause = stored(prefs::kSilenceMinPause, 0.2, 3);
    const auto padding = stored(prefs::kSilencePadding, 0, 0.6);
    if (pause) {
        SilenceOptions options = silenceOptions_;
        options.minSilence = *pause;
        setSilenceOptions(options);
    }
    if (padding) {
        SilenceOptions options = silenceOptions_;
        options.padding = *padding;
        setSilenceOptions(options);
    }
}

// --- Change rules

void EditorModel::setSettings(const ComposeSettings& settings) {
    if (settings == settings_)
        return;
    settings_ = settings;
    requestRebuild(true);
    emit changed();
}

void EditorModel::setKeptRanges(const std::vector<KeptRange>& ranges) {
    if (ranges == keptRanges_)
        return;
    keptRanges_ = ranges;
    requestRebuild(true);
    if (showSilencePanel_)
        recomputeSilencePlan();
    emit changed();
}

void EditorModel::setMusicURL(const std::optional<std::filesystem::path>& url) {
    if (url == musicURL_)
        return;
    musicURL_ = url;
    requestRebuild(true);
    emit changed();
}

void EditorModel::storeMusicVolume(double volume) {
    if (volume == musicVolume_)
        return;
    musicVolume_ = volume;
    requestRebuild(true);
    emit changed();
}

void EditorModel::setSelection(SelectionKind kind, const std::optional<Uuid>& id) {
    const std::pair<SelectionKind, std::optional<Uuid>*> members[] = {
        {SelectionKind::clip, &selection_.clip},   {SelectionKind::zoom, &selection_.zoom},
        {SelectionKind::scene, &selection_.scene}, {SelectionKind::text, &selection_.text},
        {SelectionKind::blur, &selection_.blur},   {SelectionKind::voice, &selection_.voice}};
    for (const auto& [slotKind, slot] : members) {
        if (slotKind == kind)
            *slot = id;
        else if (id)
            *slot = std::nullopt;
    }
    emit changed();
}

void EditorModel::setSelectedClipID(const std::optional<Uuid>& id) {
    setSelection(SelectionKind::clip, id);
}
void EditorModel::setSelectedSegmentID(const std::optional<Uuid>& id) {
    setSelection(SelectionKind::zoom, id);
}
void EditorModel::setSelectedLayoutID(const std::optional<Uuid>& id) {
    setSelection(SelectionKind::scene, id);
}
void EditorModel::setSelectedTextID(const std::optional<Uuid>& id) {
    setSelection(SelectionKind::text, id);
}
void EditorModel::setSelectedBlurID(const std::optional<Uuid>& id) {
    setSelection(SelectionKind::blur, id);
}
void EditorModel::setSelectedVoiceID(const std::optional<Uuid>& id) {
    setSelection(SelectionKind::voice, id);
}

void EditorModel::clearSelections() {
    selection_ = {};
    emit changed();
}

void EditorModel::setSilenceOptions(const SilenceOptions& options) {
    if (options == silenceOptions_)
        return;
    silenceOptions_ = options;
    recomputeSilencePlan();
    preferences_.setValue(prefs::kSilenceMinPause, options.minSilence);
    preferences_.setValue(prefs::kSilencePadding, options.padding);
    emit changed();
}

void EditorModel::setShowSilencePanel(bool show) {
    if (show == showSilencePanel_)
        return;
    showSilencePanel_ = show;
    emit changed();
}

void EditorModel::setExportFPS(int fps) {
    exportFPS_ = fps;
    emit changed();
}

void EditorModel::setExportHEVC(bool hevc) {
    exportHEVC_ = hevc;
    emit changed();
}

void EditorModel::setExportFormat(ExportFormat format) {
    exportFormat_ = format;
    emit changed();
}

void EditorModel::setStatusMessage(std::optional<QString> message) {
    statusMessage_ = std::move(message);
    emit changed();
}

void EditorModel::setCurrentTime(double time) {
    currentTime_ = time;
    emit playheadChanged(time);
}

void EditorModel::flash(const QString& message) {
    setStatusMessage(message);
    flashTimer_->start(kFlashMs);
}

bool EditorModel::narrationIdle() const {
    return !voice_ || voice_->phase().isIdle();
}

void EditorModel::onTick(double time) {
    setCurrentTime(time);
    if (voice_)
        voice_->playheadMoved(time);
    if (isPlaying_ && narrationIdle() && outputDuration_ > 0.1 && time >= outputDuration_ - 0.02)
        seek(0, true);
}

std::optional<std::filesystem::path> EditorModel::folder() const {
    if (!session_)
        return std::nullopt;
    return session_->folderURL;
}

// --- Loading and saving

// What opening a recording reads from its folder, off the main thread.
struct EditorModel::OpenedFiles {
    Result<EventsFile> events;
    Result<std::optional<EditDocument>> document;
};

void EditorModel::load(const RecordingSession& session) {
    if (session_ && session_->folderURL.string() == session.folderURL.string())
        return;
    // A gesture still open belongs to the recording open until now: it is saved there.
    closeGesture();
    if (voice_)
        voice_->reset();
    session_ = session;
    ++loadGeneration_;
    const std::filesystem::path f = session.folderURL;

    statusMessage_.reset();
    player_->pause();
    // The stage shows nothing of the previous recording while this one loads, nor after,
    // when no frame of it can be decoded where the playhead stands.
    player_->replaceCurrentItem(nullptr);
    loadError_.reset();
    lastExportURL_.reset();
    exportProgress_ = 0;
    exportControl_.reset();
    history_.clear();
    outputDuration_ = 0;
    previewComposer_.reset();
    if (audioStop_)
        audioStop_->request_stop();
    audioStop_.reset();
    audioEnvelope_.reset();
    silencePlan_.reset();
    showSilencePanel_ = false;
    audioState_ = {};
    proxyJob_.reset();
    // Nothing of the recording opened before stays while this one's files are read: no
    // event log (so nothing is saved or built), no preview build, no music.
    events_.reset();
    sourceDuration_ = 0;
    ++rebuildGeneration_;
    isPreparingPreview_ = true;
    musicURL_.reset();
    settings_ = ComposeSettings::newProject();
    keptRanges_.clear();
    selection_ = {};
    filmstrip_.clear();
    emit changed();

    // The files are read off the main thread: a log of hours takes seconds, and a folder
    // may hold anything under these names. A save of this folder still on its way is
    // written first, so the edit read back is never an older one.
    saver_.flush();
    const uint64_t generation = loadGeneration_;
    QPointer<EditorModel> model(this);
    runInBackground([f, generation, model] {
        auto opened = std::make_shared<OpenedFiles>(OpenedFiles{
            EventsFile::load(f / RecordingSession::kEventsFile), std::optional<EditDocument>()});
        if (opened->events)
            opened->document = readEditDocument(f);
        postToMain([model, generation, opened] {
            if (model && model->loadGeneration_ == generation)
                model->finishLoad(std::move(*opened));
        });
    });
}

void EditorModel::finishLoad(OpenedFiles opened) {
    const std::filesystem::path f = session_->folderURL;
    if (!opened.events) {
        Diagnostics::log("events.json unreadable — " + f.filename().string() + ": " +
                         opened.events.error().message);
        audioState_ = {AudioTrackState::Kind::failed, 0};
        isPreparingPreview_ = false;
        loadError_ = QStringLiteral(
            "This recording couldn’t be opened — its data may be missing or damaged.");
        emit changed();
        return;
    }
    events_ = std::make_shared<const EventsFile>(std::move(opened.events).value());
    sourceDuration_ = events_->meta.duration;

    // Music never carries over from the recording opened before: only this recording's
    // own edit chooses it.
    const auto& document = opened.document;
    if (document && *document) {
        AppliedEdit edit = applyEditDocument(**document, ComposeSettings::newProject(),
                                             sourceDuration_, MusicLibrary::tracks());
        settings_ = std::move(edit.settings);
        removeOrphanTakes(f, [&] {
            std::vector<std::string> kept;
            for (const VoiceoverSegment& segment : settings_.voiceovers) {
                if (segment.file)
                    kept.push_back(*segment.file);
            }
            return kept;
        }());
        keptRanges_ = std::move(edit.keptRanges);
        musicURL_ = edit.musicPath;
        if (edit.musicVolume)
            musicVolume_ = *edit.musicVolume;
    } else {
        if (!document)
            Diagnostics::log("edit.json unreadable — " + f.filename().string() + ": " +
                             document.error().message);
        settings_ = ComposeSettings::newProject();
        // Narration files are only ever deleted against an edit that was read: without
        // "edit.json" (its first save may have failed) every take may still be wanted.
        settings_.zoomSegments = CameraTimeline::initialZoomSegments(*events_, settings_.zoom);
        keptRanges_ = {fullClip(sourceDuration_)};
    }
    // Whatever was done while the files were read is no step to undo into this recording.
    history_.clear();
    selection_ = {};
    if (voice_)
        voice_->refreshTakes(settings_.voiceovers);
    emit changed();
    generateFilmstrip();
    analyzeAudio();
    requestRebuild(false);
    makePreviewProxy();
}

void EditorModel::persistEdit() {
    // Guarded on the event log too: after a failed open nothing may write this folder's
    // edit from the state of the recording opened before.
    if (!session_ || !events_)
        return;
    saver_.save(session_->folderURL,
                editDocumentOf(settings_, keptRanges_, musicURL_, musicVolume_));
}

// --- Undo

void EditorModel::undo() {
    closeGesture();
    if (auto entry = history_.undo({settings_, keptRanges_}))
        restore(*entry);
}

void EditorModel::redo() {
    closeGesture();
    if (auto entry = history_.redo({settings_, keptRanges_}))
        restore(*entry);
}

void EditorModel::restore(const UndoHistory::Entry& entry) {
    setSettings(entry.settings);
    setKeptRanges(entry.ranges);
    clearSelections();
    if (voice_)
        voice_->refreshTakes(settings_.voiceovers);
    persistEdit();
}

// --- The door of every edit

bool EditorModel::undoableDiffers(const UndoHistory::Entry& entry) const {
    return settings_ != entry.settings || keptRanges_ != entry.ranges;
}

void EditorModel::applyEdit(const std::function<void()>& change) {
    if (gesture_) {
        change();
        // The gesture's first change of the undoable part takes its one snapshot.
        if (!gesture_->historyBefore && undoableDiffers(gesture_->before)) {
            gesture_->historyBefore = history_;
            history_.snapshot(gesture_->before);
            emit changed();
        }
        return;
    }
    const UndoHistory::Entry before{settings_, keptRanges_};
    const double volumeBefore = musicVolume_;
    change();
    const bool undoable = undoableDiffers(before);
    if (!undoable && musicVolume_ == volumeBefore)
        return;
    // The music's level is saved but not undone.
    if (undoable)
        history_.snapshot(before);
    persistEdit();
    emit changed();
}

uint64_t EditorModel::beginGesture() {
    if (!gesture_)
        gesture_ = Gesture{++gestureSerial_, 0, {settings_, keptRanges_}, musicVolume_, {}};
    ++gesture_->depth;
    return gesture_->id;
}

void EditorModel::endGesture(uint64_t id, bool cancel) {
    if (!gesture_ || gesture_->id != id || --gesture_->depth > 0)
        return;
    Gesture gesture = std::move(*gesture_);
    gesture_.reset();
    const bool undoable = undoableDiffers(gesture.before);
    const bool edited = undoable || musicVolume_ != gesture.musicVolumeBefore;
    // A gesture that ends where it began (or is cancelled) leaves no undo step behind.
    if ((cancel || !undoable) && gesture.historyBefore)
        history_ = std::move(*gesture.historyBefore);
    if (cancel) {
        const bool narration = settings_.voiceovers != gesture.before.settings.voiceovers;
        setSettings(gesture.before.settings);
        setKeptRanges(gesture.before.ranges);
        storeMusicVolume(gesture.musicVolumeBefore);
        if (narration && voice_)
            voice_->refreshTakes(settings_.voiceovers);
    } else if (edited) {
        persistEdit();
    }
    emit changed();
}

void EditorModel::closeGesture() {
    if (gesture_) {
        gesture_->depth = 1;
        endGesture(gesture_->id, false);
    }
}

void EditorModel::editSettings(const std::function<void(ComposeSettings&)>& change) {
    applyEdit([&] { applySettingsEdit(change); });
}

void EditorModel::editClips(const std::vector<KeptRange>& ranges) {
    applyEdit([&] { setKeptRanges(ranges); });
}

void EditorModel::setMusicVolume(double volume) {
    applyEdit([&] { storeMusicVolume(volume); });
}

EditGesture::EditGesture(EditorModel& model) : model_(&model), id_(model.beginGesture()) {}

EditGesture::~EditGesture() {
    end();
}

void EditGesture::end() {
    if (std::exchange(open_, false) && model_)
        model_->endGesture(id_, false);
}

void EditGesture::cancel() {
    if (std::exchange(open_, false) && model_)
        model_->endGesture(id_, true);
}

}  // namespace vm
