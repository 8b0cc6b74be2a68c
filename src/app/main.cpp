// The process entry: broken pipes made errors, the crash handler, the one running
// instance, the application object and its launch. What run makes goes in reverse order
// when the event loop has ended: the windows, then the application state (the editor's
// model ends its export as it goes), then every pool is drained, and the application
// object goes last; then the activity log is written out and the process ends without the
// libraries' exit handlers (endProcess says why).

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>
#include <cstdio>

#include "app/app_delegate.h"
#include "app/app_state.h"
#include "app/editor_window.h"
#include "app/single_instance.h"
#include "app/termination_watcher.h"
#include "app/window_registry.h"
#include "base/app_version.h"
#include "image/thread_pool.h"
#include "models/activity_log.h"
#include "platform/desktop/login_item.h"
#include "platform/system/broken_pipes.h"
#include "platform/system/crash_handler.h"
#include "platform/system/process_end.h"
#include "runtime/background_pool.h"
#include "ui/kit/brand_mark.h"
#include "ui/settings/settings_view.h"
#include "ui/settings/welcome_view.h"

namespace {

// Command-line arguments as absolute paths; "file://" URLs (as launchers pass with %U)
// become paths too.
QStringList filesToOpen(const QStringList& arguments) {
    QStringList files;
    for (const QString& argument : arguments.mid(1)) {
        const QUrl url(argument);
        const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
        files << QFileInfo(path).absoluteFilePath();
    }
    return files;
}

// Waits for the work of every pool when it goes: declared after the application object
// and before everything that starts such work, it runs once all of that has gone (the
// editor's model stops its jobs as it goes) and before the application object ends.
struct PoolsDrained {
    PoolsDrained() = default;
    PoolsDrained(const PoolsDrained&) = delete;
    PoolsDrained& operator=(const PoolsDrained&) = delete;
    ~PoolsDrained() {
        vm::backgroundPool().waitForDone();
        vm::image::ThreadPool::shared().stop();
    }
};

int run(int argc, char* argv[]) {
    vm::ignoreBrokenPipes();
    vm::installCrashHandler(vm::crashReportsFolder(),
                            std::string(vm::kAppVersion) + " (" + vm::kAppBuild + ")");
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Vellomark");
    QApplication::setApplicationName("Vellomark");
    QApplication::setApplicationVersion(vm::kAppVersion);
    QApplication::setDesktopFileName("app.vellomark.Vellomark");
    QApplication::setWindowIcon(vm::BrandMark::appWindowIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    const PoolsDrained pools;

    const QStringList files = filesToOpen(QApplication::arguments());
    vm::SingleInstance instance(vm::SingleInstance::defaultSocketPath());
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (instance.handToRunningInstance(files)) {
            case vm::SingleInstance::Handover::handed:
                return 0;
            case vm::SingleInstance::Handover::noAnswer:
                std::fputs("Vellomark is running but does not answer.\n", stderr);
                return 1;
            case vm::SingleInstance::Handover::noInstance:
                break;
        }
        if (instance.listen())
            break;
        if (attempt == 1) {
            std::fputs("Vellomark could not start: its instance socket cannot be made.\n", stderr);
            return 1;
        }
    }

    // The state outlives the windows that show it; both go before the application object.
    vm::AppState state(vm::AppState::Options{});
    vm::WindowRegistry windows;
    vm::registerAppWindows(windows, state);
    vm::AppDelegate delegate(state, windows);
    const vm::LoginItem loginItem = vm::LoginItem::forApplication();
    windows.add(
        "welcome",
        [&state]() -> QWidget* {
            return new vm::WelcomeView(state.preferences(),
                                       [&state] { state.capture().refreshDisplays(); });
        },
        vm::WindowRegistry::Placement::centred);
    windows.add(
        "settings",
        [&state, &loginItem]() -> QWidget* {
            return new vm::SettingsView(state.preferences(), loginItem, [&state] {
                state.bugReporter().presentReportDialog(std::nullopt);
            });
        },
        vm::WindowRegistry::Placement::centred);
    QObject::connect(&instance, &vm::SingleInstance::filesReceived, &delegate,
                     &vm::AppDelegate::openFiles);
    QObject::connect(&instance, &vm::SingleInstance::reopenRequested, &delegate,
                     &vm::AppDelegate::reopen);
    vm::TerminationWatcher termination;
    QObject::connect(&termination, &vm::TerminationWatcher::terminationRequested, &delegate,
                     &vm::AppDelegate::requestQuit);
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &delegate,
                     &vm::AppDelegate::finishBeforeSessionEnds);
    delegate.launch(files);
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    const int code = run(argc, argv);
    // The process ends without exit handlers, so the activity log's queue is drained here,
    // last: the lines logged on the way out (a recording the quit stopped and saved) are in
    // the file for the next start.
    vm::Diagnostics::shared().flush();
    vm::endProcess(code);
}
