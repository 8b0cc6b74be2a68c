#include "editor/editor_model.h"

#include <QPointer>

#include <utility>

#include "media/movie_info.h"
#include "models/activity_log.h"
#include "models/edit_document.h"
#include "runtime/background_pool.h"
#include "runtime/main_thread.h"

namespace vm {

namespace {

const QString kPreviewFailed = QStringLiteral(
    "This recording’s video couldn’t be prepared for editing — the file may be incomplete or "
    "damaged.");

}  // namespace

EditorModel::EditorModel(Preferences& preferences, const VoiceoverFactory& makeVoice,
                         QObject* parent)
    : QObject(parent), notice_(std::make_unique<StatusNotice>()) {
    edits_ = std::make_unique<EditSession>(
        recording_, *notice_,
        EditSession::Links{[this] { return preview_->currentTime(); },
                           [this](double time, bool precise) { preview_->seek(time, precise); },
                           [this] { return narrationIdle(); },
                           [this] { return exporter_->encoding(); }});
    preview_ = std::make_unique<EditorPreview>(recording_, *edits_);
    audio_ = std::make_unique<AudioAnalysis>(
        recording_, *edits_, preferences,
        [this](double time, bool precise) { preview_->seek(time, precise); });
    exporter_ = std::make_unique<EditorExport>(recording_, *edits_, *preview_, *notice_,
                                               preferences, [this] { return narrationIdle(); });

    connect(notice_.get(), &StatusNotice::changed, this, &EditorModel::changed);
    connect(edits_.get(), &EditSession::documentChanged, this,
            [this] { preview_->requestRebuild(true); });
    connect(edits_.get(), &EditSession::clipsChanged, audio_.get(), &AudioAnalysis::clipsChanged);
    connect(edits_.get(), &EditSession::takesRestored, this, [this] {
        if (voice_)
            voice_->refreshTakes(edits_->settings().voiceovers);
    });
    connect(edits_.get(), &EditSession::changed, this, &EditorModel::changed);
    connect(preview_.get(), &EditorPreview::changed, this, &EditorModel::changed);
    connect(preview_.get(), &EditorPreview::failed, this, [this] {
        loadError_ = kPreviewFailed;
        emit changed();
    });
    connect(audio_.get(), &AudioAnalysis::changed, this, &EditorModel::changed);
    connect(exporter_.get(), &EditorExport::changed, this, &EditorModel::changed);
    if (makeVoice) {
        voice_ = makeVoice(*this);
        if (voice_) {
            connect(voice_.get(), &VoiceoverController::phaseChanged, this, &EditorModel::changed);
            preview_->setVoice(voice_.get());
            audio_->setVoice(voice_.get());
        }
    }
}

EditorModel::~EditorModel() = default;

void EditorModel::finishForQuit() {
    exporter_->endExport();
    waitForSaves();
}

void EditorModel::announceParts() {
    // The views of one part listen to that part alone.
    emit edits_->changed();
    emit preview_->changed();
    emit audio_->changed();
    emit exporter_->changed();
}

bool EditorModel::narrationIdle() const {
    return !voice_ || voice_->phase().isIdle();
}

// --- Loading

// What opening a recording reads from its folder, off the main thread.
struct EditorModel::OpenedFiles {
    Result<EventsFile> events;
    Result<std::optional<EditDocument>> document;
};

void EditorModel::load(const RecordingSession& session) {
    if (recording_.session && recording_.session->folderURL.string() == session.folderURL.string())
        return;
    // A gesture still open belongs to the recording open until now: it is saved there.
    edits_->closeGesture();
    if (voice_)
        voice_->reset();
    recording_.session = session;
    ++recording_.generation;
    const std::filesystem::path f = session.folderURL;

    preview_->clear();
    loadError_.reset();
    exporter_->clear();
    audio_->clear();
    // Nothing of the recording opened before stays while this one's files are read: no
    // event log (so nothing is saved or built), no preview build, no music.
    recording_.events.reset();
    recording_.sourceDuration = 0;
    edits_->clear();
    notice_->post(std::nullopt);
    announceParts();

    // The files are read off the main thread: a log of hours takes seconds, and a folder
    // may hold anything under these names. A save of this folder still on its way is
    // written first, so the edit read back is never an older one.
    edits_->waitForSaves();
    const uint64_t generation = recording_.generation;
    QPointer<EditorModel> model(this);
    runInBackground([f, generation, model] {
        auto opened = std::make_shared<OpenedFiles>(OpenedFiles{
            EventsFile::load(f / RecordingSession::kEventsFile), std::optional<EditDocument>()});
        if (opened->events) {
            // The recording is as long as its movie: everything sized by the duration
            // (the pointer track, the camera path, the kept ranges) would follow a log
            // that claims more.
            if (auto movie = media::probeMovie(f / RecordingSession::kCaptureMovie);
                movie && movie->duration)
                opened->events->trimToMovie(*movie->duration);
            opened->document = readEditDocument(f, opened->events->meta.duration);
        }
        postToMain([model, generation, opened] {
            if (model && model->recording_.generation == generation)
                model->finishLoad(std::move(*opened));
        });
    });
}

void EditorModel::finishLoad(OpenedFiles opened) {
    const std::filesystem::path f = recording_.session->folderURL;
    if (!opened.events) {
        Diagnostics::log("events.json unreadable — " + f.filename().string() + ": " +
                         opened.events.error().message);
        audio_->fail();
        preview_->stopPreparing();
        loadError_ = QStringLiteral(
            "This recording couldn’t be opened — its data may be missing or damaged.");
        announceParts();
        return;
    }
    recording_.events = std::make_shared<const EventsFile>(std::move(opened.events).value());
    recording_.sourceDuration = recording_.events->meta.duration;

    const auto& document = opened.document;
    if (!document)
        Diagnostics::log("edit.json unreadable — " + f.filename().string() + ": " +
                         document.error().message);
    edits_->open(document ? *document : std::optional<EditDocument>());
    if (voice_)
        voice_->refreshTakes(edits_->settings().voiceovers);
    announceParts();
    audio_->analyze();
    preview_->start();
}

}  // namespace vm
