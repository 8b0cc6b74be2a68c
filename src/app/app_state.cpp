#include "app/app_state.h"

#include <QApplication>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "app/app_defaults.h"
#include "app/recording_flow.h"
#include "app/teleprompter_controller.h"
#include "base/paths.h"
#include "editor/editor_model.h"
#include "editor/narration_controller.h"
#include "media/media_error.h"
#include "models/activity_log.h"
#include "platform/desktop/workspace.h"
#include "runtime/background_pool.h"
#include "services/thumbnail_store.h"
#include "ui/kit/elided_label.h"

namespace vm {

namespace {

constexpr int kEditorRetryMs = 350;
// The import alert's width: its title and a sentence on one line each.
constexpr int kAlertMinimumWidth = 380;

}  // namespace

AppState::AppState(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      preferences_(new Preferences(this)),
      updateChecker_(nullptr),
      bugReporter_(nullptr) {
    registerAppDefaults(*preferences_);
    updateChecker_ = new UpdateChecker(options_.update, *preferences_, this);
    bugReporter_ = new BugReporter(options_.bugReports, *preferences_, this);
    thumbnails_ = new ThumbnailStore(this);
    CaptureEngine::Options capture = options_.capture;
    capture.recordingsRoot = options_.recordingsRoot;
    Preferences& preferences = *preferences_;
    if (!capture.hideMenuBar)
        capture.hideMenuBar = [&preferences] {
            return preferences.value("hideMenuBarWhileRecording").toBool();
        };
    if (!capture.hideNotifications)
        capture.hideNotifications = [&preferences] {
            return preferences.value("hideNotificationsWhileRecording").toBool();
        };
    if (!capture.rememberDisplay)
        capture.rememberDisplay = [&preferences](uint32_t id, std::optional<std::string> name) {
            preferences.setValue("selectedDisplayID", static_cast<qlonglong>(id));
            if (name)
                preferences.setValue("selectedDisplayName", QString::fromStdString(*name));
        };
    capture_ = new CaptureController(std::move(capture), this);
    teleprompter_ = new TeleprompterController(*preferences_, this);
    RecordingFlow::Options flow;
    flow.onStartFailure = [this](const std::string& message, bool canOpenSettings) {
        presentCaptureError(message, canOpenSettings);
    };
    flow.onStopped = [this](std::optional<RecordingSession> session) {
        recordingStopped(std::move(session));
    };
    flow_ = new RecordingFlow(*capture_, *preferences_, std::move(flow), this);
    connect(capture_, &CaptureController::stateChanged, this, &AppState::captureStateReported);
    if (options_.recordingsRoot.empty())
        options_.recordingsRoot = paths::recordingsRoot();
    reloadSessions();
}

AppState::~AppState() {
    // The model goes before the preferences it reads; it ends its export as it goes.
    editorModel_.reset();
    // The flow's windows and hot keys go before the controller they watch, and the
    // teleprompter before the preferences it reads.
    delete flow_;
    flow_ = nullptr;
    delete teleprompter_;
    teleprompter_ = nullptr;
}

void AppState::setSessions(std::vector<RecordingSession> sessions) {
    sessions_ = std::move(sessions);
    emit sessionsChanged();
}

void AppState::reloadSessions() {
    setSessions(RecordingSession::loadAll(options_.recordingsRoot));
}

void AppState::setEditingSession(std::optional<RecordingSession> session) {
    editingSession_ = std::move(session);
    emit editingSessionChanged();
}

void AppState::setImporting(bool importing) {
    if (isImportingVideo_ == importing)
        return;
    isImportingVideo_ = importing;
    emit isImportingVideoChanged();
}

void AppState::activate() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Floating panels (the teleprompter, the recording controls) never take the
        // keyboard on their own.
        if (window->isVisible() && !(window->windowFlags() & Qt::X11BypassWindowManagerHint)) {
            window->raise();
            window->activateWindow();
        }
    }
}

void AppState::importVideo() {
    activate();
    QFileDialog dialog(nullptr, "Choose a video to edit in Vellomark");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, "Open");
    dialog.setNameFilter("Movies (*.mov *.mp4 *.m4v *.mkv *.webm *.avi *.mpg *.mpeg *.ogv)");
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        importVideos({dialog.selectedFiles().front()});
}

void AppState::importVideos(const QStringList& files) {
    const bool idle = pendingImports_.empty() && !isImportingVideo_;
    for (const QString& file : files)
        pendingImports_.push_back(file);
    if (idle)
        importNext();
}

void AppState::importNext() {
    if (pendingImports_.empty())
        return;
    const QString file = pendingImports_.front();
    pendingImports_.pop_front();
    setImporting(true);
    auto* watcher = new QFutureWatcher<Imported>(this);
    connect(watcher, &QFutureWatcher<Imported>::finished, this, [this, watcher, file] {
        watcher->deleteLater();
        importEnded(file, watcher->result());
    });
    const std::filesystem::path root = options_.recordingsRoot;
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), [path = file.toStdString(), root] {
        nameBackgroundThread();
        std::optional<RecordingSession::CutShort> cut;
        Result<RecordingSession> result =
            RecordingSession::importVideo(path, root, Date::now(), &cut);
        return Imported{std::move(result), cut};
    }));
}

namespace {

// A modal alert over whatever is in front.
void showImportAlert(QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox alert(icon, title, title, QMessageBox::Ok);
    alert.setInformativeText(text);
    // Wide enough for its title and a sentence, rather than a narrow column that wraps both.
    if (auto* grid = qobject_cast<QGridLayout*>(alert.layout()))
        grid->addItem(
            new QSpacerItem(kAlertMinimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
            grid->rowCount(), 0, 1, grid->columnCount());
    alert.exec();
}

QString quotedName(const std::filesystem::path& file) {
    return QStringLiteral("\u201C%1\u201D")
        .arg(elidedName(QString::fromStdString(file.filename().string()), QApplication::font()));
}

}  // namespace

QString importCutShortText(const std::filesystem::path& file,
                           const RecordingSession::CutShort& cut) {
    return quotedName(file) + QStringLiteral(" is cut short: ") +
           QString::fromStdString(cut.text()) + QStringLiteral(". The recording holds what plays.");
}

QString importFailureText(const std::filesystem::path& file, const Error& error) {
    const QString name = quotedName(file);
    using Import = RecordingSession::ImportError;
    if (error.domain == RecordingSession::kImportErrorDomain) {
        // The import's own words after "That video is cut short: " say how much plays.
        if (error.code == static_cast<int>(Import::cutShort))
            return name + QStringLiteral(" is cut short: ") +
                   QString::fromStdString(error.message.substr(error.message.find(": ") + 2));
        return error.code == static_cast<int>(Import::noVideoTrack)
                   ? name + QStringLiteral(" has no video in it.")
                   : name + QStringLiteral(
                                " can\u2019t be read: its picture size or length "
                                "is missing.");
    }
    if (media::isCutShort(error))
        return name + QStringLiteral(" is cut short: the file ends before the video does.");
    if (media::isDamagedData(error) || error.domain == media::kMediaErrorDomain ||
        error.domain == media::kFFmpegErrorDomain)
        return name + QStringLiteral(" is not a video file Vellomark can read.");
    // The file layer's own errors already name the file, not its folder, in plain words.
    return QString::fromStdString(error.message);
}

void AppState::importEnded(const QString& file, Imported imported) {
    const Result<RecordingSession>& result = imported.result;
    if (result) {
        Diagnostics::log("imported video \u2713 " + result->folderName() +
                         (imported.cut ? " \u2014 cut short: " + imported.cut->text() : ""));
        reloadSessions();
        if (imported.cut) {
            activate();
            showImportAlert(QMessageBox::Information, "That video is cut short",
                            importCutShortText(file.toStdString(), *imported.cut));
        }
        setEditingSession(*result);
        openEditorWindow();
    } else {
        Diagnostics::log("video import failed \u2014 " + file.toStdString() + ": " +
                         result.error().message);
        activate();
        showImportAlert(QMessageBox::Warning, "Couldn\u2019t open that video",
                        importFailureText(file.toStdString(), result.error()));
    }
    setImporting(false);
    emit importFinished(file, result.ok());
    importNext();
}

void AppState::openEditorFromDock() {
    reloadSessions();
    openEditorWindow();
}

void AppState::openEditorWindow() {
    activate();
    if (openWindow_) {
        openWindow_("editor");
        return;
    }
    QPointer<AppState> self(this);
    QTimer::singleShot(kEditorRetryMs, this, [self] {
        if (self && self->openWindow_)
            self->openWindow_("editor");
    });
}

void AppState::installHotKey() {
    QPointer<AppState> self(this);
    flow_->installHotKeys([self] {
        if (self)
            self->teleprompter_->toggle();
    });
}

void AppState::toggleRecording() {
    if (!quitting_)
        flow_->toggleRecording();
}

void AppState::startRecording(std::optional<CaptureMode> mode, bool atPointer) {
    if (!quitting_)
        flow_->startRecording(mode, atPointer);
}

void AppState::stopRecordingAndEdit() {
    flow_->stopRecording();
}

void AppState::captureStateReported(CaptureEngine::CaptureState state) {
    if (state.kind == CaptureEngine::StateKind::recording) {
        wasRecording_ = true;
    } else if (state.kind == CaptureEngine::StateKind::idle && wasRecording_) {
        // Every recording that ends reloads the list, also one the engine stopped by
        // itself (sleep, a display gone) or one stopped for quitting.
        wasRecording_ = false;
        reloadSessions();
    }
    emit captureStateChanged(state);
    checkQuit();
}

void AppState::recordingStopped(std::optional<RecordingSession> session) {
    reloadSessions();
    if (quitting_)
        return;
    if (!session) {
        if (const auto error = capture_->engine().lastError()) {
            activate();
            QMessageBox alert(QMessageBox::Warning, "The recording wasn\u2019t saved",
                              "The recording wasn\u2019t saved", QMessageBox::Ok);
            alert.setInformativeText(QString::fromStdString(*error));
            alert.setWindowFlag(Qt::WindowStaysOnTopHint);
            alert.exec();
        }
        return;
    }
    setEditingSession(*session);
    activate();
    if (openWindow_)
        openWindow_("editor");
}

void AppState::presentCaptureError(const std::string& message, bool canOpenSettings) {
    activate();
    QMessageBox alert(QMessageBox::Warning, "Couldn\u2019t start recording",
                      "Couldn\u2019t start recording", QMessageBox::Ok);
    alert.setInformativeText(QString::fromStdString(message));
    alert.setWindowFlag(Qt::WindowStaysOnTopHint);
    QPushButton* settings =
        canOpenSettings ? alert.addButton("Open Settings", QMessageBox::ActionRole) : nullptr;
    alert.exec();
    if (settings && alert.clickedButton() == settings && !workspace::openDesktopSettings()) {
        QMessageBox help(QMessageBox::Information, "Vellomark", "Open your desktop\u2019s settings",
                         QMessageBox::Ok);
        help.setInformativeText(
            "No settings application was found. Allow screen recording "
            "for Vellomark in your desktop\u2019s settings, then try again.");
        help.exec();
    }
}

EditorModel& AppState::editorModel() {
    if (!editorModel_) {
        editorModel_ = std::make_unique<EditorModel>(*preferences_, [](EditorModel& model) {
            return std::make_unique<NarrationController>(model.edits(), model.preview(),
                                                         model.exporter(), model.notice());
        });
    }
    return *editorModel_;
}

void AppState::finishForQuit(std::function<void()> done) {
    if (readyToQuit_) {
        done();
        return;
    }
    quitCallbacks_.push_back(std::move(done));
    if (quitting_)
        return;
    quitting_ = true;
    auto* poll = new QTimer(this);
    // The controller refuses a stop while another operation runs on its worker; asking
    // again until the engine is idle keeps the quit from ever losing the recording.
    connect(poll, &QTimer::timeout, this, &AppState::checkQuit);
    poll->start(100);
    checkQuit();
}

void AppState::checkQuit() {
    if (!quitting_ || readyToQuit_)
        return;
    switch (capture_->state().kind) {
        case CaptureEngine::StateKind::recording:
            if (!quitStopAsked_ && !capture_->busy()) {
                quitStopAsked_ = true;
                flow_->stopRecording();
            }
            return;
        case CaptureEngine::StateKind::preparing:
        case CaptureEngine::StateKind::stopping:
            return;
        case CaptureEngine::StateKind::idle:
            if (capture_->busy())
                return;
            break;
    }
    readyToQuit_ = true;
    if (editorModel_)
        editorModel_->finishForQuit();
    for (auto& done : std::exchange(quitCallbacks_, {}))
        done();
}

}  // namespace vm
