#include "app/app_state.h"

#include <QApplication>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "app/app_defaults.h"
#include "models/activity_log.h"
#include "platform/paths.h"

namespace vm {

namespace {

constexpr int kEditorRetryMs = 350;

}  // namespace

AppState& AppState::shared() {
    static auto* state = new AppState(Options{}, qApp);
    return *state;
}

AppState::AppState(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      preferences_(new Preferences(this)),
      updateChecker_(nullptr),
      bugReporter_(nullptr) {
    registerAppDefaults(*preferences_);
    updateChecker_ = new UpdateChecker(options_.update, *preferences_, this);
    bugReporter_ = new BugReporter(options_.bugReports, *preferences_, this);
    if (options_.recordingsRoot.empty())
        options_.recordingsRoot = paths::recordingsRoot();
    reloadSessions();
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
        if (window->isVisible()) {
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
    auto* watcher = new QFutureWatcher<Result<RecordingSession>>(this);
    connect(watcher, &QFutureWatcher<Result<RecordingSession>>::finished, this,
            [this, watcher, file] {
                watcher->deleteLater();
                importEnded(file, watcher->result());
            });
    const std::filesystem::path root = options_.recordingsRoot;
    watcher->setFuture(QtConcurrent::run([path = file.toStdString(), root] {
        return RecordingSession::importVideo(path, root, Date::now());
    }));
}

void AppState::importEnded(const QString& file, Result<RecordingSession> result) {
    if (result) {
        Diagnostics::log("imported video \u2713 " + result->folderName());
        reloadSessions();
        setEditingSession(*result);
        openEditorWindow();
    } else {
        Diagnostics::log("video import failed \u2014 " + result.error().message);
        activate();
        QMessageBox alert(QMessageBox::Warning, "Couldn\u2019t open that video",
                          "Couldn\u2019t open that video", QMessageBox::Ok);
        alert.setInformativeText(QString::fromStdString(result.error().message));
        alert.exec();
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

}  // namespace vm
