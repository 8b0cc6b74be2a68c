// Recordings started and stopped through the application state on the test X server, with
// the sound server's null sink: the log lines, the editor opening, and quitting during a
// recording.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "app/app_state.h"
#include "app/teleprompter_controller.h"
#include "app_test_support.h"
#include "fixtures/temp_dir.h"
#include "image/thread_pool.h"
#include "media/player/player.h"
#include "models/activity_log.h"
#include "runtime/background_pool.h"
#include "support/environment_override.h"
#include "support/tray_host.h"
#include "ui/recording/flow_test_support.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using testing::processUntil;

class AppRecordingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "DISPLAY is not set; no X server to record";
        ASSERT_TRUE(testing::flowApplication());
        testing::useTestSettings(dir_.path());
        QSettings settings;
        settings.setValue("askCaptureTarget", false);
        settings.setValue("countdownSeconds", 0);
        settings.setValue("captureMode", "fullScreen");
        settings.setValue("hideMenuBarWhileRecording", false);
        settings.sync();
        state_ = std::make_unique<AppState>(testing::testAppOptions(dir_.path()));
        state_->setOpenWindow([this](const QString& id) { opened_ << id; });
    }
    void TearDown() override { state_.reset(); }

    CaptureEngine::StateKind kind() { return state_->capture().state().kind; }
    bool recording() { return kind() == CaptureEngine::StateKind::recording; }
    bool idle() { return kind() == CaptureEngine::StateKind::idle && !state_->capture().busy(); }
    std::string log() {
        Diagnostics::shared().flush();
        return Diagnostics::recent(ActivityLog::kMaxLines);
    }

    testing::TempDir dir_;
    testing::EnvironmentOverride data_{"XDG_DATA_HOME", (dir_ / "data").string()};
    std::unique_ptr<AppState> state_;
    QStringList opened_;
};

TEST_F(AppRecordingTest, AStartAndStopWriteTheLogLinesAndOpenTheEditor) {
    QSignalSpy states(state_.get(), &AppState::captureStateChanged);
    state_->startRecording(std::nullopt, false);
    ASSERT_TRUE(processUntil([&] { return recording(); }, 30s)) << log();
    testing::processFor(1500ms);
    state_->stopRecordingAndEdit();
    ASSERT_TRUE(processUntil([&] { return state_->editingSession().has_value(); }, 60s)) << log();

    const RecordingSession session = *state_->editingSession();
    EXPECT_TRUE(std::filesystem::exists(session.folderURL / "capture.mov"));
    EXPECT_TRUE(std::filesystem::exists(session.folderURL / "events.json"));
    ASSERT_EQ(state_->sessions().size(), 1u);
    EXPECT_EQ(state_->sessions().front(), session);
    EXPECT_EQ(opened_, QStringList{"editor"});
    EXPECT_FALSE(states.isEmpty());

    const std::string lines = log();
    EXPECT_TRUE(std::regex_search(
        lines, std::regex("  recording started \u2014 target=[^\n]+ \u00B7 \\d+ \u00D7 \\d+ "
                          "sysAudio=true mic=false keys=false cam=false\n")))
        << lines;
    EXPECT_TRUE(lines.ends_with("  recording stopped \u2713 " + session.folderName())) << lines;
}

TEST_F(AppRecordingTest, QuittingDuringARecordingSavesItWithoutOpeningIt) {
    state_->startRecording(std::nullopt, false);
    ASSERT_TRUE(processUntil([&] { return recording(); }, 30s)) << log();
    testing::processFor(1000ms);
    int done = 0;
    state_->finishForQuit([&] { ++done; });
    ASSERT_TRUE(processUntil([&] { return done == 1; }, 60s)) << log();
    EXPECT_TRUE(idle());
    ASSERT_EQ(RecordingSession::loadAll(dir_ / "Videos").size(), 1u);
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_FALSE(state_->editingSession());
    // No new recording once quitting.
    state_->startRecording(std::nullopt, false);
    testing::processFor(300ms);
    EXPECT_TRUE(idle());
    int again = 0;
    state_->finishForQuit([&] { ++again; });
    EXPECT_EQ(again, 1);
    EXPECT_EQ(done, 1);
}

// A quit asked while the engine prepares waits for the recording and saves it, so what
// the user started is never lost.
TEST_F(AppRecordingTest, AQuitWhileTheEnginePreparesWaitsAndSaves) {
    int done = 0;
    QObject::connect(state_.get(), &AppState::captureStateChanged,
                     [&](CaptureEngine::CaptureState s) {
                         if (s.kind == CaptureEngine::StateKind::preparing && done == 0)
                             state_->finishForQuit([&] { ++done; });
                     });
    state_->startRecording(std::nullopt, false);
    ASSERT_TRUE(processUntil([&] { return done == 1; }, 60s)) << log();
    EXPECT_TRUE(idle());
    EXPECT_EQ(RecordingSession::loadAll(dir_ / "Videos").size(), 1u) << log();
    EXPECT_TRUE(opened_.isEmpty());
}

// Ctrl+Alt+P shows and hides the one teleprompter, also while its script is edited.
TEST_F(AppRecordingTest, TheTeleprompterHotKeyShowsAndHidesIt) {
    state_->installHotKey();
    testing::TestDesktop desktop;
    constexpr uint32_t kKeyP = 0x70;
    TeleprompterController& teleprompter = state_->teleprompter();
    EXPECT_EQ(teleprompter.panel(), nullptr);
    testing::typeKey(desktop, kKeyP, {testing::kControlL, testing::kAltL});
    ASSERT_TRUE(processUntil([&] { return teleprompter.isVisible(); }));
    testing::typeKey(desktop, kKeyP, {testing::kControlL, testing::kAltL});
    ASSERT_TRUE(processUntil([&] { return !teleprompter.isVisible(); }));

    teleprompter.show();
    teleprompter.beginEditing();
    testing::typeKey(desktop, kKeyP, {testing::kControlL, testing::kAltL});
    ASSERT_TRUE(processUntil([&] { return !teleprompter.isVisible(); }));
    EXPECT_FALSE(teleprompter.model().editing());
}

// The real application on the test X server: the record hot key starts a recording, and a
// quit during it (SIGTERM, as when the session ends, or the tray's Quit) stops and saves it
// before the process ends. The lines logged on the way out are in the activity log when the
// application starts next.
TEST(AppRecordingProcess, AQuitDuringARecordingSavesItAndLogsIt) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "DISPLAY is not set; no X server to record";
    ASSERT_TRUE(testing::flowApplication());
    struct Case {
        const char* name;
        bool tray;
    };
    for (const Case& c : {Case{"SIGTERM", false}, Case{"the tray's Quit", true}}) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::filesystem::path home = dir / "home";
        std::filesystem::create_directories(home / ".config" / "Vellomark");
        std::ofstream(home / ".config" / "Vellomark" / "Vellomark.conf")
            << "[General]\naskCaptureTarget=false\ncountdownSeconds=0\ndidOnboard=true\n";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(home.string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString((home / "data").string()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("XDG_SESSION_TYPE");
        environment.remove("WAYLAND_DISPLAY");
        // The panel's tray the icon docks in; a tray the session bus would offer is not there.
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        std::optional<testing::TrayHost> tray;
        if (c.tray) {
            tray.emplace();
            ASSERT_TRUE(tray->ok());
        }
        const auto log = [&] {
            std::ifstream in(home / "data" / "Vellomark" / "diagnostics.log");
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        };
        const auto launches = [&] {
            const std::string text = log();
            size_t count = 0;
            for (size_t at = text.find("launched Vellomark"); at != std::string::npos;
                 at = text.find("launched Vellomark", at + 1))
                ++count;
            return count;
        };
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(VELLOMARK_APP_BINARY, {});
        ASSERT_TRUE(app.waitForStarted(10000));
        ASSERT_TRUE(processUntil([&] { return launches() == 1; }, 30s));
        if (tray) {
            ASSERT_TRUE(tray->dockIcon()) << "the application's icon never asked for the tray";
        }
        // The hot key's grab is answered by the server before the launch line is logged.
        testing::TestDesktop desktop;
        testing::typeKey(desktop, testing::kKeyR, {testing::kControlL, testing::kAltL});
        ASSERT_TRUE(
            processUntil([&] { return log().find("recording started") != std::string::npos; }, 60s))
            << log();
        // The quit comes once the recording has pictures on disk.
        const auto recorded = [&] {
            std::error_code error;
            for (const auto& folder :
                 std::filesystem::directory_iterator(home / "Videos" / "Vellomark", error)) {
                if (std::filesystem::file_size(folder.path() / "capture.mov", error) > 0 && !error)
                    return true;
            }
            return false;
        };
        ASSERT_TRUE(processUntil(recorded, 60s)) << log();
        if (tray) {
            // The icon's menu opens with a right click and holds Quit alone; the keys go to
            // it once it is on screen.
            tray->raise();
            const std::set<xcb_window_t> shown = testing::viewableWindows(desktop);
            desktop.movePointer(testing::TrayHost::kIconSize / 2, testing::TrayHost::kIconSize / 2);
            desktop.button(3, true);
            desktop.button(3, false);
            const auto menuOpened = [&] {
                for (xcb_window_t window : testing::viewableWindows(desktop)) {
                    if (!shown.contains(window))
                        return true;
                }
                return false;
            };
            ASSERT_TRUE(processUntil(menuOpened, 60s)) << "the tray icon's menu never opened";
            testing::typeKey(desktop, testing::kDown);
            testing::typeKey(desktop, testing::kReturn);
        } else {
            ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        }
        ASSERT_TRUE(app.waitForFinished(60000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        const auto sessions = RecordingSession::loadAll(home / "Videos" / "Vellomark");
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_GT(std::filesystem::file_size(sessions.front().folderURL / "capture.mov"), 0u);

        // The next start finds the line the quit's stop logged, before its own.
        QProcess next;
        next.setProcessEnvironment(environment);
        next.setProcessChannelMode(QProcess::ForwardedChannels);
        next.start(VELLOMARK_APP_BINARY, {});
        ASSERT_TRUE(next.waitForStarted(10000));
        ASSERT_TRUE(processUntil([&] { return launches() == 2; }, 30s));
        const std::string text = log();
        const size_t stopped = text.find("recording stopped \u2713 ");
        EXPECT_NE(stopped, std::string::npos) << text;
        EXPECT_LT(stopped, text.rfind("launched Vellomark")) << text;
        ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
        ASSERT_TRUE(next.waitForFinished(60000));
    }
}

// Every thread the application starts goes by a name of its own, while it records and while
// the editor's player and pools run: a thread left with the name of the one that started it
// (a name Linux refused as too long, or none given) shows as the process in every tool.
TEST_F(AppRecordingTest, EveryThreadCarriesANameOfItsOwn) {
    media::Player player;
    image::ThreadPool::shared();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> pooled{false};
    runInBackground([&pooled, released] {
        pooled = true;
        released.wait();
    });
    state_->startRecording(std::nullopt, false);
    ASSERT_TRUE(processUntil([&] { return recording() && pooled; }, 30s)) << log();
    testing::processFor(500ms);

    std::map<pid_t, std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names[pid_t(std::stol(task.path().filename().string()))] = name;
    }
    release.set_value();
    state_->stopRecordingAndEdit();
    ASSERT_TRUE(processUntil([&] { return state_->editingSession().has_value(); }, 60s)) << log();

    const std::string process = names.at(getpid());
    std::set<std::string> seen;
    for (const auto& [task, name] : names) {
        if (task != getpid()) {
            EXPECT_NE(name, process) << "thread " << task;
        }
        seen.insert(name);
    }
    for (const char* expected :
         {"vellomark-enc", "vellomark-jrnl", "vellomark-mouse", "vellomark-curs", "vellomark-grab",
          "capture", "capture.control", "diagnostics", "background", "image-pool", "play-decode",
          "play-render", "play-present", "player-audio"}) {
        EXPECT_TRUE(seen.contains(expected)) << expected;
    }
    std::string all;
    for (const auto& name : seen)
        all += " \"" + name + "\"";
    std::printf("[ threads  ]%s\n", all.c_str());
}

}  // namespace
}  // namespace vm
