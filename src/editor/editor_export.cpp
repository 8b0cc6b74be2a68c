// The export driver: a copy of the edit at the moment of the request, rendered by the MP4
// or GIF exporter on a thread the part owns, with progress, cancel and the outcome reported
// back to the export part.
#include "editor/editor_export.h"

#include <QPointer>

#include <mutex>
#include <thread>

#include "base/thread_name.h"
#include "editor/edit_session.h"
#include "editor/editor_preview.h"
#include "editor/editor_text.h"
#include "editor/status_notice.h"
#include "media/player/player.h"
#include "models/activity_log.h"
#include "models/duration_text.h"
#include "platform/desktop/preferences.h"
#include "platform/desktop/workspace.h"
#include "render/click_sound.h"
#include "render/export_renderer.h"
#include "render/frame_composer.h"
#include "render/gif_renderer.h"
#include "runtime/main_thread.h"
#include "timeline/clip_composition_builder.h"

namespace vm {

// The stop switch of one export, shared by the part's cancel and the export's task. A
// cancel before the exporter exists is remembered and stops it as soon as it is attached;
// the exporter is detached before it goes away, so a late cancel never reaches it.
struct ExportControl {
    void cancel() {
        std::lock_guard guard(lock);
        cancelled = true;
        if (mp4)
            mp4->cancel();
        if (gif)
            gif->cancel();
    }
    bool isCancelled() {
        std::lock_guard guard(lock);
        return cancelled;
    }
    template <class Exporter>
    void attach(Exporter* exporter) {
        std::lock_guard guard(lock);
        if constexpr (std::is_same_v<Exporter, ExportRenderer>)
            mp4 = exporter;
        else
            gif = exporter;
        if (cancelled && exporter)
            exporter->cancel();
    }

    std::mutex lock;
    bool cancelled = false;
    ExportRenderer* mp4 = nullptr;
    GifRenderer* gif = nullptr;
};

namespace {

const Error kNoCanvas = Error::make(ExportRenderer::kNoOutputFrame,
                                    "The recording’s picture size can’t be laid out for export.");

struct ExportJob {
    ClipCompositionBuilder::Request request;
    ComposeSettings settings;
    std::shared_ptr<const EventsFile> events;
    std::filesystem::path folder;
    std::filesystem::path file;
    bool gif = false;
    int fps = 60;
    bool hevc = false;
    std::shared_ptr<media::CompositionVideoReader::FailurePlan> failures;
};

Result<void> runExport(const ExportJob& job, ExportControl& control,
                       const std::function<void(double)>& progress) {
    ClipCompositionBuilder::Request request = job.request;
    if (!request.clickTimes.empty())
        request.clickSoundAsset = ClickSoundLibrary::url();
    auto built = ClipCompositionBuilder::build(request);
    if (!built)
        return built.error();
    const auto composer = FrameComposer::make(*job.events, job.settings, job.folder);
    if (!composer)
        return kNoCanvas;
    if (control.isCancelled())
        return cancellationError();
    const FrameDrawer drawer = drawerFor(*composer);
    if (job.gif) {
        GifRenderer exporter;
        control.attach(&exporter);
        auto done =
            exporter.exportGif(built->composition, built->clipMap, drawer, job.fps,
                               built->cameraTrackID, built->screenTransform, job.file, progress);
        control.attach<GifRenderer>(nullptr);
        return done;
    }
    ExportRenderer exporter;
    exporter.setReaderFailurePlan(job.failures);
    control.attach(&exporter);
    auto done = exporter.exportMovie(built->composition, built->clipMap, drawer,
                                     ExportOptions{job.fps, job.hevc}, built->cameraTrackID,
                                     built->audioMix, built->screenTransform, job.file, progress);
    control.attach<ExportRenderer>(nullptr);
    return done;
}

}  // namespace

QString EditorExport::formatText(Format format) {
    return format == Format::gif ? QStringLiteral("GIF") : QStringLiteral("MP4");
}

std::optional<EditorExport::Format> EditorExport::formatFromText(const QString& text) {
    if (text == QLatin1String("MP4"))
        return Format::mp4;
    if (text == QLatin1String("GIF"))
        return Format::gif;
    return std::nullopt;
}

EditorExport::EditorExport(const OpenRecording& recording, EditSession& edits,
                           EditorPreview& preview, StatusNotice& notice, Preferences& preferences,
                           std::function<bool()> narrationIdle, QObject* parent)
    : QObject(parent),
      recording_(recording),
      edits_(edits),
      preview_(preview),
      notice_(notice),
      preferences_(preferences),
      narrationIdle_(std::move(narrationIdle)),
      reveal_([](const std::filesystem::path& file) { workspace::revealFile(file); }) {
    // The size estimate follows the preview's output duration.
    connect(&preview_, &EditorPreview::changed, this, &EditorExport::changed);
    connect(&edits_, &EditSession::encodingRestored, this, [this](const EncodingChoice& e) {
        fps_ = e.fps;
        hevc_ = e.hevc;
        emit changed();
    });
}

EditorExport::~EditorExport() {
    endExport();
}

void EditorExport::setExportFPS(int fps) {
    fps_ = fps;
    emit changed();
}

void EditorExport::setExportHEVC(bool hevc) {
    hevc_ = hevc;
    emit changed();
}

void EditorExport::setExportFormat(Format format) {
    format_ = format;
    emit changed();
}

void EditorExport::clear() {
    lastExportURL_.reset();
    progress_ = 0;
    control_.reset();
}

QString EditorExport::proposedExportFileName() const {
    if (!recording_.session)
        return {};
    return exportFileName(recording_.session->customName(), recording_.session->folderName(),
                          format_ == Format::gif);
}

std::optional<std::filesystem::path> EditorExport::exportStartFolder() const {
    const QString stored = preferences_.value(prefs::kLastExportDir).toString();
    if (stored.isEmpty())
        return std::nullopt;
    return std::filesystem::path(stored.toStdString());
}

void EditorExport::setRevealHandler(std::function<void(const std::filesystem::path&)> reveal) {
    reveal_ = std::move(reveal);
}

void EditorExport::revealLastExport() {
    if (lastExportURL_ && reveal_)
        reveal_(*lastExportURL_);
}

void EditorExport::setExportFailurePlan(
    std::shared_ptr<media::CompositionVideoReader::FailurePlan> plan) {
    failures_ = std::move(plan);
}

void EditorExport::cancelExport() {
    if (control_)
        control_->cancel();
}

void EditorExport::endExport() {
    cancelExport();
    if (thread_.joinable())
        thread_.join();
}

Result<EditorExport::Target> EditorExport::inspectTarget(const std::filesystem::path& file) {
    // The link itself, not what it points to: a link that leads nowhere is still replaced
    // by the export's file, and one that loops is no reason to stop.
    std::error_code error;
    const auto status = std::filesystem::symlink_status(file, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return Target::free;
    if (error)
        return Error::make(error.value(), error.message());
    return Target::occupied;
}

void EditorExport::refuseTarget(const Error& error) {
    Diagnostics::log("export FAILED — " + error.domain + " " + std::to_string(error.code) + ": " +
                     error.message);
    notice_.post(QStringLiteral("Export failed: ") + QString::fromStdString(error.message));
}

void EditorExport::exportTo(const std::filesystem::path& file) {
    if (!recording_.isRead() || isExporting_ || !narrationIdle_())
        return;
    preferences_.setValue(prefs::kLastExportDir,
                          QString::fromStdString(file.parent_path().string()));

    ExportJob job;
    job.folder = recording_.session->folderURL;
    job.file = file;
    job.gif = format_ == Format::gif;
    job.fps = fps_;
    job.hevc = hevc_;
    job.events = recording_.events;
    job.failures = failures_;
    job.settings = edits_.settings();
    job.settings.keptRanges = edits_.keptRanges();
    if (job.gif)
        job.settings.resolutionCap = GifRenderer::resolutionCap(edits_.settings().resolutionCap);
    job.request = edits_.compositionRequest();
    const bool camera = job.request.cameraAsset.has_value();

    preview_.player().pause();
    isExporting_ = true;
    progress_ = 0;
    notice_.post(std::nullopt);
    emit changed();
    Diagnostics::log("export started — " + std::string(job.gif ? "GIF" : "MP4") + " " +
                     std::to_string(job.fps) + "fps hevc=" + (job.hevc ? "true" : "false") +
                     " clips=" + std::to_string(edits_.keptRanges().size()) +
                     " zooms=" + std::to_string(edits_.settings().zoomSegments.size()) +
                     " texts=" + std::to_string(edits_.settings().textSegments.size()) +
                     " cam=" + (camera ? "true" : "false"));

    // The previous export has reported its end (isExporting_ is false): its thread is
    // done or about to be.
    if (thread_.joinable())
        thread_.join();
    const uint64_t exportID = ++exportID_;
    auto control = std::make_shared<ExportControl>();
    control_ = control;
    QPointer<EditorExport> exporter(this);
    thread_ = std::thread([job = std::move(job), control, exporter, exportID] {
        nameCurrentThread("export");
        const auto progress = [exporter, exportID](double value) {
            postToMain([exporter, exportID, value] {
                if (!exporter || exporter->exportID_ != exportID)
                    return;
                exporter->progress_ = value;
                emit exporter->changed();
            });
        };
        const Result<void> outcome = runExport(job, *control, progress);
        if (outcome) {
            Diagnostics::log("export finished ✓ " + job.file.filename().string());
        } else if (!isCancellation(outcome.error())) {
            const Error& e = outcome.error();
            Diagnostics::log("export FAILED — " + e.domain + " " + std::to_string(e.code) + ": " +
                             e.message);
        }
        postToMain([exporter, outcome, file = job.file, exportID] {
            if (exporter)
                exporter->finish(outcome, file, exportID);
            else if (outcome)
                workspace::revealFile(file);
        });
    });
}

void EditorExport::finish(const Result<void>& outcome, const std::filesystem::path& file,
                          uint64_t exportID) {
    if (exportID != exportID_)
        return;
    isExporting_ = false;
    if (outcome)
        lastExportURL_ = file;
    notice_.post(outcome ? QStringLiteral("Export finished ✓")
                 : isCancellation(outcome.error())
                     ? QStringLiteral("Export cancelled.")
                     : QStringLiteral("Export failed: ") +
                           QString::fromStdString(outcome.error().message));
    emit changed();
    if (outcome && reveal_)
        reveal_(file);
}

QString EditorExport::estimatedSizeString() const {
    double longSide = 1920;
    if (edits_.settings().resolutionCap)
        longSide = *edits_.settings().resolutionCap;
    else if (recording_.events)
        longSide =
            std::max(recording_.events->meta.pixelWidth, recording_.events->meta.pixelHeight);
    // A GIF is drawn at most 900 pixels long, so it is estimated at that size too.
    if (format_ == Format::gif)
        longSide = std::min<double>(longSide, GifRenderer::kResolutionCap);
    return byteString(estimatedExportBytes(longSide, preview_.outputDuration(),
                                           format_ == Format::gif, fps_, hevc_));
}

const ExportPreset* EditorExport::activeExportPreset() const {
    return ExportPreset::active(edits_.settings().resolutionCap, fps_, hevc_,
                                edits_.settings().aspect);
}

void EditorExport::applyExportPreset(const ExportPreset& preset) {
    const EncodingChoice before = encoding();
    const EncodingChoice after{preset.fps, preset.hevc};
    fps_ = after.fps;
    hevc_ = after.hevc;
    edits_.applyExportPreset(
        [&](ComposeSettings& s) {
            if (preset.aspect)
                s.aspect = *preset.aspect;
            s.resolutionCap = preset.resolutionCap;
        },
        before, after);
    emit changed();
    const auto text = [](std::string_view v) {
        return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
    };
    notice_.flash(text(preset.name) + QStringLiteral(" preset — ") + text(preset.subtitle));
}

}  // namespace vm
