#include "app/app_delegate.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include "app/app_state.h"
#include "app/tray_icon.h"
#include "models/activity_log.h"
#include "platform/system_info.h"
#include "ui/app_theme.h"
#include "ui/bug_reporter.h"

namespace vm {

AppDelegate::AppDelegate(AppState& state, WindowRegistry& windows, QObject* parent)
    : QObject(parent), state_(state), windows_(windows), tray_(new TrayIcon(this)) {
    // Until the tray window and the welcome exist, the editor stands in for them, so a
    // click on the icon and a first start always show a window.
    connect(tray_, &TrayIcon::clicked, this, [this] {
        if (!windows_.open("menubar"))
            state_.openEditorFromDock();
    });
    connect(tray_, &TrayIcon::quitRequested, this, &AppDelegate::requestQuit);
    connect(&state_, &AppState::captureStateChanged, this,
            [this](CaptureEngine::CaptureState state) {
                tray_->setRecording(state.kind == CaptureEngine::StateKind::recording);
            });
}

void AppDelegate::launch(const QStringList& files) {
    applyAppTheme(state_.preferences().value("appTheme").toString());
    state_.installHotKey();
    Diagnostics::log("launched Vellomark " + BugReporter::appVersion().toStdString() + " (" +
                     BugReporter::appBuild().toStdString() + ") on " + system_info::osVersion());
    state_.bugReporter().checkForCrashes();
    state_.updateChecker().check();
    showTray();
    if (system_info::isWaylandSession()) {
        showNoticeSoon("Recording needs an X11 session",
                       "This is a Wayland session, where Vellomark cannot see the screen: "
                       "recordings would come out black. Log out and choose an X11 (Xorg) "
                       "session on the login screen to record. Editing and exporting work as "
                       "usual.");
    }
    if (state_.preferences().value("didOnboard").toBool())
        QTimer::singleShot(0, &state_, &AppState::openEditorFromDock);
    if (!files.isEmpty())
        openFiles(files);
}

void AppDelegate::showTray() {
    const bool shown = tray_->show();
    state_.setOpenWindow([this](const QString& identifier) { windows_.open(identifier); });
    if (!state_.preferences().value("didOnboard").toBool())
        QTimer::singleShot(0, this, [this] {
            if (!windows_.open("welcome"))
                state_.openEditorFromDock();
        });
    if (!shown) {
        showNoticeSoon("This desktop has no system tray",
                       "Vellomark\u2019s icon can\u2019t appear in the panel. The editor window "
                       "stays open for recording and editing, and Ctrl+Alt+R starts or stops a "
                       "recording from anywhere.");
    }
}

void AppDelegate::showNoticeSoon(const QString& title, const QString& text) {
    QTimer::singleShot(0, this, [title, text] {
        QMessageBox notice(QMessageBox::Information, "Vellomark", title, QMessageBox::Ok);
        notice.setInformativeText(text);
        notice.exec();
    });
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
