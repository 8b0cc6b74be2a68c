#include "platform/system/crash_handler.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vm {
namespace {

// Deep enough to run out of any stack; read through a volatile so the compiler keeps the
// recursion.
volatile int gDepthLimit = 1 << 30;

[[gnu::noinline]] int overflow(int depth) {
    volatile char block[4096];
    block[0] = static_cast<char>(depth);
    if (depth >= gDepthLimit)
        return block[0];
    return overflow(depth + 1) + block[0];
}

void writeThroughNull() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

struct Case {
    const char* name;
    int signal;
    const char* signalName;
    void (*crash)();
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class CrashHandlerTest : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("vm-crash-" + std::to_string(::getpid()) + "-" + GetParam().name) / "Reports";
        std::filesystem::remove_all(folder_.parent_path());
    }
    void TearDown() override { std::filesystem::remove_all(folder_.parent_path()); }

    std::filesystem::path folder_;
};

// Seconds of the precise wall clock the report is stamped from. std::time() reads the
// clock as of the last timer tick, a few milliseconds behind it: taken after the child
// ended, it could still name the second before a report stamped just past the turn of one.
std::time_t preciseNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

std::string localStamp(std::time_t at) {
    std::tm local{};
    ::localtime_r(&at, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
    return text;
}

// Each crash happens in a forked child, as in a real run; the child installs the handler
// the way the application does and then fails.
TEST_P(CrashHandlerTest, AFatalSignalLeavesOneReportAndStillEndsTheProcess) {
    const std::time_t before = preciseNow();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        installCrashHandler(folder_, "9.9.4 (77)");
        GetParam().crash();
        ::_exit(99);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::time_t after = preciseNow();
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    std::smatch stamp;
    ASSERT_TRUE(
        std::regex_match(name, stamp, std::regex(R"(vellomark-(\d{4}-\d\d-\d\d-\d{6})\.crash)")))
        << name;
    EXPECT_GE(stamp[1].str(), localStamp(before));
    EXPECT_LE(stamp[1].str(), localStamp(after));

    std::ifstream in(files[0]);
    std::stringstream text;
    text << in.rdbuf();
    const std::string report = text.str();
    EXPECT_NE(report.find("Signal: " + std::to_string(GetParam().signal) + " (" +
                          GetParam().signalName + ")\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Version: 9.9.4 (77)\n"), std::string::npos);
    EXPECT_NE(report.find("Process: " + std::to_string(child) + "\n"), std::string::npos);
    const auto backtrace = report.find("Backtrace:\n");
    ASSERT_NE(backtrace, std::string::npos);
    EXPECT_GT(report.size(), backtrace + 20) << "no frames after the heading";
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashHandlerTest,
    ::testing::Values(Case{"NullWrite", SIGSEGV, "SIGSEGV", writeThroughNull},
                      Case{"Abort", SIGABRT, "SIGABRT", [] { std::abort(); }},
                      Case{"FloatingPoint", SIGFPE, "SIGFPE", [] { std::raise(SIGFPE); }},
                      Case{"StackOverflow", SIGSEGV, "SIGSEGV", [] { (void)overflow(0); }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vm
