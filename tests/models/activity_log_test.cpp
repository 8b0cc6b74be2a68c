#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <thread>

#include "base/file_io.h"
#include "models/activity_log.h"
#include "temp_folder.h"

namespace vm {
namespace {

namespace fs = std::filesystem;
using ActivityLogTest = testing::TempFolderTest;

std::vector<std::string> fileLines(const fs::path& file) {
    std::string text = readFile(file).value();
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
    return lines;
}

// The message part of a line: what follows the stamp and its two blanks.
std::string message(const std::string& line) {
    return line.size() >= 16 ? line.substr(16) : "";
}

TEST(ActivityLogLine, StampIsLocalMonthDayAndTimeThenTwoBlanks) {
    std::tm local{};
    local.tm_year = 2025 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 9;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    const Date at = Date::fromUnix(static_cast<double>(std::mktime(&local)) + 0.75);
    struct Case {
        std::string message;
        std::string expected;
    };
    const Case cases[] = {
        {"recording started — target=display 1",
         "03-09 14:05:07  recording started — target=display 1"},
        {"", "03-09 14:05:07  "},
        {"  keeps blanks\tand tabs ", "03-09 14:05:07    keeps blanks\tand tabs "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ActivityLog::line(at, c.message), c.expected);
    }
}

TEST_F(ActivityLogTest, KeepsTheNewest300LinesWithoutAFinalLineFeed) {
    const fs::path folder = folder_ / "share" / "Vellomark";
    ActivityLog log(folder);
    for (int i = 0; i <= 300; ++i)
        log.log("line " + std::to_string(i));
    log.flush();
    const auto lines = fileLines(folder / ActivityLog::kFileName);
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(message(lines.front()), "line 1");
    EXPECT_EQ(message(lines.back()), "line 300");
    const std::regex stamped(R"(\d\d-\d\d \d\d:\d\d:\d\d  line \d+)");
    for (const auto& line : lines)
        EXPECT_TRUE(std::regex_match(line, stamped)) << line;
}

TEST_F(ActivityLogTest, WindowSpansLaunchesAndDropsEmptyLines) {
    ASSERT_TRUE(
        writeFileAtomically(folder_ / ActivityLog::kFileName, "\n\nold one\n\nold two\n").ok());
    {
        ActivityLog log(folder_);
        log.log("");
        log.log("first\nsecond");
        log.flush();
        const auto lines = fileLines(folder_ / ActivityLog::kFileName);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], "old one");
        EXPECT_EQ(lines[1], "old two");
        EXPECT_EQ(message(lines[2]), "");
        EXPECT_EQ(message(lines[3]), "first");
        EXPECT_EQ(lines[4], "second");
    }
    std::string filler;
    for (int i = 0; i < 295; ++i)
        filler += "filler " + std::to_string(i) + "\n";
    ASSERT_TRUE(
        writeFileAtomically(folder_ / ActivityLog::kFileName, filler + "a\nb\nc\nd\ne").ok());
    ActivityLog relaunched(folder_);
    relaunched.log("newest");
    relaunched.flush();
    const auto lines = fileLines(folder_ / ActivityLog::kFileName);
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines[0], "filler 1");
    EXPECT_EQ(message(lines.back()), "newest");
}

TEST_F(ActivityLogTest, RecentGivesTheNewestLinesOldestFirst) {
    ActivityLog log(folder_);
    EXPECT_EQ(log.recent(120), "");
    for (int i = 0; i < 50; ++i)
        log.log(std::to_string(i));
    log.flush();
    struct Case {
        std::size_t asked;
        std::size_t given;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{50, 50}, Case{120, 50}}) {
        SCOPED_TRACE(c.asked);
        std::string text = log.recent(c.asked);
        std::size_t count = text.empty() ? 0 : std::count(text.begin(), text.end(), '\n') + 1;
        EXPECT_EQ(count, c.given);
        if (c.given > 0) {
            EXPECT_TRUE(text.ends_with("  49")) << text;
        }
        if (c.given == 3) {
            EXPECT_NE(text.find("  47\n"), std::string::npos) << text;
        }
    }
}

TEST_F(ActivityLogTest, WriteFailuresAreSilentAndRecentFallsBackToTheLinesInMemory) {
    ASSERT_TRUE(
        writeFileAtomically(folder_ / "Vellomark", "a file where the folder should be").ok());
    ActivityLog log(folder_ / "Vellomark");
    log.log("kept in memory");
    log.log("also kept");
    log.flush();
    EXPECT_FALSE(fs::exists(log.file()));
    std::string text = log.recent(1);
    EXPECT_TRUE(text.ends_with("  also kept")) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST_F(ActivityLogTest, LinesFromManyThreadsAllArrive) {
    ActivityLog log(folder_);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 50; ++i)
                log.log("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (auto& thread : threads)
        thread.join();
    log.flush();
    const auto lines = fileLines(log.file());
    ASSERT_EQ(lines.size(), 200u);
    for (int t = 0; t < 4; ++t) {
        int expected = 0;
        const std::string prefix = "thread " + std::to_string(t) + " line ";
        for (const auto& line : lines) {
            if (message(line).starts_with(prefix)) {
                EXPECT_EQ(message(line), prefix + std::to_string(expected));
                ++expected;
            }
        }
        EXPECT_EQ(expected, 50);
    }
}

TEST_F(ActivityLogTest, ProcessWideLogLivesInTheApplicationDataFolder) {
    ASSERT_EQ(::setenv("XDG_DATA_HOME", folder_.c_str(), 1), 0);
    Diagnostics::log("launched");
    Diagnostics::shared().flush();
    EXPECT_EQ(Diagnostics::shared().file(), folder_ / "Vellomark" / "diagnostics.log");
    EXPECT_TRUE(Diagnostics::recent(120).ends_with("  launched")) << Diagnostics::recent(120);
}

}  // namespace
}  // namespace vm
