// Start-up of the application with a recordings folder of 200 recordings: the moments
// from exec to the QApplication, the application state (preferences, capture controller,
// the list of recordings), the launch steps (theme, hot keys, crash and update checks,
// tray icon) and the editor window on screen (exposed), the first window of a launch after
// the welcome was completed. Each run is a fresh process (this program started again with
// "--run"), as a user's start is; prints the medians.
//
// startup_bench [runs]     (DISPLAY set: on that X server; else offscreen; run it under
//                          "taskset -c 0,1" for the two-core figure)

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "app/app_state.h"
#include "app/editor_window.h"
#include "app/window_registry.h"
#include "fixtures/temp_dir.h"
#include "fixtures/test_movie.h"
#include "models/recording_session.h"

extern char** environ;

namespace {

constexpr int kRecordings = 200;
constexpr const char* kMilestones[] = {"main entered", "QApplication", "application state",
                                       "launch steps", "editor window shown"};
constexpr std::size_t kMarks = std::size(kMilestones);

double nowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One start, as main does it; prints the monotonic time of each milestone.
int run(int argc, char* argv[]) {
    std::vector<double> marks{nowMs()};
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Vellomark");
    QApplication::setApplicationName("Vellomark");
    QApplication::setQuitOnLastWindowClosed(false);
    marks.push_back(nowMs());
    vm::AppState state(vm::AppState::Options{});
    vm::WindowRegistry windows;
    vm::registerAppWindows(windows, state);
    marks.push_back(nowMs());
    vm::AppDelegate delegate(state, windows);
    delegate.launch({});
    marks.push_back(nowMs());
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* editor = windows.window("editor");
        if (editor && editor->windowHandle() && editor->windowHandle()->isExposed()) {
            marks.push_back(nowMs());
            watch.stop();
            QApplication::quit();
        }
    });
    watch.start(1);
    QApplication::exec();
    if (state.sessions().size() != kRecordings) {
        std::fprintf(stderr, "listed %zu recordings\n", state.sessions().size());
        return 1;
    }
    for (double mark : marks)
        std::printf("%.3f\n", mark);
    return 0;
}

// 200 recording folders, each with a short movie and its event log.
void makeRecordings(const std::filesystem::path& home) {
    const std::filesystem::path root = home / "Videos" / "Vellomark";
    vm::testing::TestMovieSpec spec;
    spec.duration = 1;
    const std::filesystem::path movie = home / "clip.mov";
    std::filesystem::create_directories(home);
    if (auto written = vm::testing::writeTestMovie(movie, spec); !written) {
        std::fprintf(stderr, "test movie: %s\n", written.error().message.c_str());
        std::exit(1);
    }
    auto first = vm::RecordingSession::importVideo(movie, root, vm::Date::now());
    if (!first) {
        std::fprintf(stderr, "import: %s\n", first.error().message.c_str());
        std::exit(1);
    }
    for (int i = 1; i < kRecordings; ++i) {
        const auto folder = root / vm::RecordingSession::folderName(
                                       vm::Date{vm::Date::now().sinceReferenceDate - 60.0 * i});
        std::filesystem::create_directories(folder);
        std::filesystem::create_hard_link(first->folderURL / "capture.mov", folder / "capture.mov");
        std::filesystem::copy_file(first->folderURL / "events.json", folder / "events.json");
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc > 1 && std::strcmp(argv[1], "--run") == 0)
        return run(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    vm::testing::TempDir dir;
    const std::filesystem::path home = dir / "home";
    makeRecordings(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    std::filesystem::create_directories(home / ".config" / "Vellomark");
    std::ofstream(home / ".config" / "Vellomark" / "Vellomark.conf")
        << "[General]\ndidOnboard=true\nupdateServer=http://127.0.0.1:9\n";
    if (!std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    std::vector<std::array<double, kMarks>> samples;
    for (int i = 0; i < runs; ++i) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return 1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        char runFlag[] = "--run";
        char* childArgv[] = {argv[0], runFlag, nullptr};
        const double start = nowMs();
        pid_t pid = 0;
        if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, childArgv, environ) != 0)
            return 1;
        ::close(pipeFds[1]);
        std::string output;
        char buffer[256];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, static_cast<std::size_t>(n));
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "run %d failed (status %d)\n", i, status);
            return 1;
        }
        std::array<double, kMarks> sample{};
        std::size_t at = 0;
        for (double& mark : sample) {
            mark = std::stod(output.substr(at)) - start;
            at = output.find('\n', at) + 1;
        }
        samples.push_back(sample);
    }
    std::printf("start-up with %d recordings, %d runs, %s; median ms from exec:\n", kRecordings,
                runs, std::getenv("DISPLAY") ? "X11" : "offscreen");
    for (std::size_t m = 0; m < kMarks; ++m) {
        std::vector<double> values;
        for (const auto& sample : samples)
            values.push_back(sample[m]);
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        std::printf("  %-20s %7.1f\n", kMilestones[m], values[values.size() / 2]);
    }
    return 0;
}
