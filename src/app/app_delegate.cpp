#include "app/app_delegate.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/app_state.h"
#include "app/bug_reporter.h"
#include "app/recorder_menu.h"
#include "app/tray_icon.h"
#include "models/activity_log.h"
#include "platform/system/system_info.h"
#include "ui/kit/app_theme.h"

namespace vm {

AppDelegate::AppDelegate(AppState& state, WindowRegistry& windows, QObject* parent)
    : QObject(parent), state_(state), windows_(windows), tray_(new TrayIcon(this)) {
    connect(tray_, &TrayIcon::clicked, this, &AppDelegate::openMenuWindow);
    connect(tray_, &TrayIcon::quitRequested, this, &AppDelegate::requestQuit);
    connect(&state_, &AppState::captureStateChanged, this,
            [this](CaptureEngine::CaptureState state) {
                tray_->setRecording(state.kind == CaptureEngine::StateKind::recording);
            });
}

AppDelegate::~AppDelegate() {
    delete menuWindow_;
}

void AppDelegate::launch(const QStringList& files) {
    applyAppTheme(state_.preferences().value("appTheme").toString());
    state_.installHotKey();
    Diagnostics::log("launched Vellomark " + BugReporter::appVersion().toStdString() + " (" +
                     BugReporter::appBuild().toStdString() + ") on " + system_info::osVersion());
    state_.bugReporter().checkForCrashes();
    state_.updateChecker().check();
    // The editor is queued before any notice, so a notice comes up over it rather than
    // under it.
    if (state_.preferences().value("didOnboard").toBool())
        QTimer::singleShot(0, &state_, &AppState::openEditorFromDock);
    showTray();
    if (system_info::isWaylandSession()) {
        showNoticeSoon("Recording needs an X11 session",
                       "This is a Wayland session, where Vellomark cannot see the screen: "
                       "recordings would come out black. Log out and choose an X11 (Xorg) "
                       "session on the login screen to record. Editing and exporting work as "
                       "usual.");
    }
    for (const auto& folder : state_.capture().engine().setAsideRecordings()) {
        showNoticeSoon("A recording couldn\u2019t be recovered",
                       QString::fromStdString(
                           "Vellomark ended unexpectedly while recording, before any of the "
                           "recording could be read back. What it wrote is kept in the folder "
                           "\u201c" +
                           folder.filename().string() + "\u201d among your recordings."));
    }
    if (!files.isEmpty())
        openFiles(files);
}

void AppDelegate::showTray() {
    const bool shown = tray_->show();
    state_.setOpenWindow([this](const QString& identifier) { windows_.open(identifier); });
    if (!state_.preferences().value("didOnboard").toBool())
        QTimer::singleShot(0, this, [this, shown] {
            QWidget* welcome = windows_.open("welcome");
            if (!welcome) {
                state_.openEditorFromDock();
            } else if (!shown) {
                // Without a tray icon the editor is the application's window: it opens
                // when the welcome closes, or nothing would be left on screen.
                welcome->installEventFilter(this);
            }
        });
    if (!shown) {
        showNoticeSoon("This desktop has no system tray",
                       "Vellomark\u2019s icon can\u2019t appear in the panel. The editor window "
                       "stays open for recording and editing, and Ctrl+Alt+R starts or stops a "
                       "recording from anywhere.");
    }
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched == windows_.window("welcome")) {
        watched->removeEventFilter(this);
        QTimer::singleShot(0, &state_, &AppState::openEditorFromDock);
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::showNoticeSoon(const QString& title, const QString& text) {
    QTimer::singleShot(0, this, [title, text] {
        QMessageBox notice(QMessageBox::Information, "Vellomark", title, QMessageBox::Ok);
        notice.setInformativeText(text);
        notice.exec();
    });
}

void AppDelegate::openMenuWindow() {
    if (!menuWindow_)
        menuWindow_ = makeRecorderMenuView(
                          state_, [this] { windows_.open("settings"); }, [this] { requestQuit(); })
                          .release();
    const bool tray = tray_->icon()->isVisible();
    menuWindow_->popUp(tray ? tray_->icon()->geometry() : QRect());
}

void AppDelegate::openFiles(const QStringList& files) {
    state_.importVideos(files);
}

void AppDelegate::reopen() {
    if (WindowRegistry::hasVisibleWindows())
        return;
    QTimer::singleShot(0, &state_, &AppState::openEditorFromDock);
}

void AppDelegate::requestQuit() {
    state_.finishForQuit([] { QApplication::quit(); });
}

void AppDelegate::finishBeforeSessionEnds() {
    // The session manager waits for this call to return before it ends the session (and
    // the X server with it), so the recording is saved here, with the events running.
    QEventLoop loop;
    bool finished = false;
    state_.finishForQuit([&] {
        finished = true;
        loop.quit();
        QApplication::quit();
    });
    if (!finished)
        loop.exec();
}

}  // namespace vm
