// The editor model's export driver: a copy of the edit at the moment of the request,
// rendered by the MP4 or GIF exporter on a thread the model owns, with progress, cancel and
// the outcome reported back to the model.
#include <QPointer>

#include <mutex>
#include <thread>

#include "base/thread_name.h"
#include "editor/editor_model.h"
#include "editor/editor_text.h"
#include "editor/main_thread.h"
#include "media/player/player.h"
#include "models/activity_log.h"
#include "platform/desktop/preferences.h"
#include "platform/desktop/workspace.h"
#include "render/click_sound.h"
#include "render/export_renderer.h"
#include "render/frame_composer.h"
#include "render/gif_renderer.h"
#include "timeline/clip_composition_builder.h"

namespace vm {

// The stop switch of one export, shared by the model's cancel and the export's task. A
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

QString EditorModel::proposedExportFileName() const {
    if (!session_)
        return {};
    return exportFileName(session_->customName(), session_->folderName(),
                          exportFormat_ == ExportFormat::gif);
}

std::optional<std::filesystem::path> EditorModel::exportStartFolder() const {
    const QString stored = preferences_.value(prefs::kLastExportDir).toString();
    if (stored.isEmpty())
        return std::nullopt;
    return std::filesystem::path(stored.toStdString());
}

void EditorModel::setRevealHandler(std::function<void(const std::filesystem::path&)> reveal) {
    reveal_ = std::move(reveal);
}

void EditorModel::revealLastExport() {
    if (lastExportURL_ && reveal_)
        reveal_(*lastExportURL_);
}

void EditorModel::setExportFailurePlan(
    std::shared_ptr<media::CompositionVideoReader::FailurePlan> plan) {
    exportFailures_ = std::move(plan);
}

void EditorModel::cancelExport() {
    if (exportControl_)
        exportControl_->cancel();
}

void EditorModel::endExport() {
    cancelExport();
    if (exportThread_.joinable())
        exportThread_.join();
}

void EditorModel::finishForQuit() {
    endExport();
    waitForSaves();
}

void EditorModel::exportTo(const std::filesystem::path& file) {
    if (!session_ || !events_ || isExporting_ || !narrationIdle())
        return;
    preferences_.setValue(prefs::kLastExportDir,
                          QString::fromStdString(file.parent_path().string()));

    ExportJob job;
    job.folder = session_->folderURL;
    job.file = file;
    job.gif = exportFormat_ == ExportFormat::gif;
    job.fps = exportFPS_;
    job.hevc = exportHEVC_;
    job.events = events_;
    job.failures = exportFailures_;
    job.settings = settings_;
    job.settings.keptRanges = keptRanges_;
    if (job.gif)
        job.settings.resolutionCap = GifRenderer::resolutionCap(settings_.resolutionCap);
    job.request = compositionRequest();
    const bool camera = job.request.cameraAsset.has_value();

    player_->pause();
    isExporting_ = true;
    exportProgress_ = 0;
    statusMessage_.reset();
    emit changed();
    Diagnostics::log("export started — " + std::string(job.gif ? "GIF" : "MP4") + " " +
                     std::to_string(job.fps) + "fps hevc=" + (job.hevc ? "true" : "false") +
                     " clips=" + std::to_string(keptRanges_.size()) +
                     " zooms=" + std::to_string(settings_.zoomSegments.size()) +
                     " texts=" + std::to_string(settings_.textSegments.size()) +
                     " cam=" + (camera ? "true" : "false"));

    // The previous export has reported its end (isExporting_ is false): its thread is
    // done or about to be.
    if (exportThread_.joinable())
        exportThread_.join();
    const uint64_t exportID = ++exportID_;
    auto control = std::make_shared<ExportControl>();
    exportControl_ = control;
    QPointer<EditorModel> model(this);
    exportThread_ = std::thread([job = std::move(job), control, model, exportID] {
        nameCurrentThread("export");
        const auto progress = [model, exportID](double value) {
            postToMain([model, exportID, value] {
                if (!model || model->exportID_ != exportID)
                    return;
                model->exportProgress_ = value;
                emit model->changed();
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
        postToMain([model, outcome, file = job.file, exportID] {
            if (model)
                model->finishExport(outcome, file, exportID);
            else if (outcome)
                workspace::revealFile(file);
        });
    });
}

void EditorModel::finishExport(const Result<void>& outcome, const std::filesystem::path& file,
                               uint64_t exportID) {
    if (exportID != exportID_)
        return;
    isExporting_ = false;
    if (outcome) {
        statusMessage_ = QStringLiteral("Export finished ✓");
        lastExportURL_ = file;
        emit changed();
        if (reveal_)
            reveal_(file);
        return;
    }
    statusMessage_ =
        isCancellation(outcome.error())
            ? QStringLiteral("Export cancelled.")
            : QStringLiteral("Export failed: ") + QString::fromStdString(outcome.error().message);
    emit changed();
}

}  // namespace vm
