// The real application as a user's launcher starts it: one running instance that takes the
// files of later launches, and a clean quit on SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixtures/temp_dir.h"
#include "fixtures/test_movie.h"
#include "support/event_loop.h"
#include "support/widget_app.h"

namespace vm {
namespace {

class AppProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A widget application, as the other tests of this program need one.
        testing::ensureWidgetApplication();
        environment_ = QProcessEnvironment::systemEnvironment();
        const auto set = [&](const char* name, const std::filesystem::path& path) {
            std::filesystem::create_directories(path);
            environment_.insert(name, QString::fromStdString(path.string()));
        };
        set("HOME", dir_ / "home");
        set("XDG_CONFIG_HOME", dir_ / "home" / ".config");
        set("XDG_DATA_HOME", dir_ / "home" / ".local" / "share");
        set("XDG_RUNTIME_DIR", dir_ / "runtime");
        std::filesystem::permissions(dir_ / "runtime", std::filesystem::perms::owner_all);
        environment_.insert("QT_QPA_PLATFORM", "offscreen");
        environment_.remove("XDG_SESSION_TYPE");
        environment_.remove("WAYLAND_DISPLAY");
    }

    std::unique_ptr<QProcess> start(const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment_);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(VELLOMARK_APP_BINARY, arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    std::filesystem::path socketFolder() const { return dir_ / "runtime"; }
    bool hasSocket() const {
        for (const auto& entry : std::filesystem::directory_iterator(socketFolder())) {
            if (entry.path().extension() == ".socket")
                return true;
        }
        return false;
    }
    std::string activityLog() const {
        std::ifstream in(dir_ / "home" / ".local" / "share" / "Vellomark" / "diagnostics.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path recordings() const { return dir_ / "home" / "Videos" / "Vellomark"; }

    testing::TempDir dir_;
    QProcessEnvironment environment_;
};

TEST_F(AppProcessTest, ASecondLaunchHandsItsFileToTheFirstWhichImportsIt) {
    testing::TestMovieSpec spec;
    spec.duration = 0.5;
    ASSERT_TRUE(testing::writeTestMovie(dir_ / "Holiday clip.mov", spec));

    auto first = start({});
    ASSERT_TRUE(testing::runEventsUntil([&] { return hasSocket(); }, 30));

    auto second = start({QString::fromStdString((dir_ / "Holiday clip.mov").string())});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);

    ASSERT_TRUE(testing::runEventsUntil(
        [&] { return activityLog().find("imported video \u2713 ") != std::string::npos; }, 60))
        << activityLog();
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(recordings()))
        folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(folders[0] / "capture.mov"));
    EXPECT_TRUE(std::filesystem::exists(folders[0] / "events.json"));

    // A plain second launch is a reopen request: it ends at once and the first stays.
    auto reopen = start({});
    ASSERT_TRUE(reopen->waitForFinished(30000));
    EXPECT_EQ(reopen->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_FALSE(hasSocket());
    EXPECT_NE(activityLog().find("launched Vellomark "), std::string::npos) << activityLog();
}

TEST_F(AppProcessTest, ASocketLeftByAKilledInstanceDoesNotBlockTheNextStart) {
    auto first = start({});
    ASSERT_TRUE(testing::runEventsUntil(
        [&] { return hasSocket() && activityLog().find("launched") != std::string::npos; }, 30));
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(30000));
    ASSERT_TRUE(hasSocket());

    auto next = start({});
    ASSERT_TRUE(testing::runEventsUntil(
        [&] {
            const std::string log = activityLog();
            const auto launched = log.find("launched Vellomark ");
            return launched != std::string::npos &&
                   log.find("launched Vellomark ", launched + 1) != std::string::npos;
        },
        30));
    EXPECT_EQ(next->state(), QProcess::Running);
    ::kill(static_cast<pid_t>(next->processId()), SIGTERM);
    ASSERT_TRUE(next->waitForFinished(30000));
    EXPECT_EQ(next->exitCode(), 0);
}

}  // namespace
}  // namespace vm
