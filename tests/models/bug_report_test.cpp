#include "models/bug_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/date.h"
#include "models/crash_reports.h"
#include "temp_folder.h"

namespace vm {
namespace {

BugReportEnvironment environment() {
    BugReportEnvironment e;
    e.appVersion = "0.9.4";
    e.appBuild = "41";
    e.osVersion = "Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))";
    e.hardwareModel = "Standard PC";
    e.architecture = "aarch64";
    e.memoryGB = 16;
    e.locale = "de_DE";
    e.recentActivity =
        "12-16 11:02:03  launched Vellomark 0.9.4 (41)\n12-16 11:02:09  picker: open";
    return e;
}

TEST(BugReportText, HasTheExactLayoutWithAndWithoutACrashFile) {
    EXPECT_EQ(buildBugReport("  It froze.\n", std::string("vellomark-2026-12-16-110203.crash"),
                             environment()),
              "--- What happened ---\n"
              "It froze.\n\n"
              "--- Environment ---\n"
              "Vellomark 0.9.4 (41)\n"
              "Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))\n"
              "Model: Standard PC \u00B7 aarch64 \u00B7 16 GB RAM\n"
              "Locale: de_DE\n"
              "Crash report attached: vellomark-2026-12-16-110203.crash\n\n"
              "--- Recent activity ---\n"
              "12-16 11:02:03  launched Vellomark 0.9.4 (41)\n"
              "12-16 11:02:09  picker: open\n");
    const std::string plain = buildBugReport("\t\n \u2028", std::nullopt, environment());
    EXPECT_EQ(plain.rfind("--- What happened ---\n(no description)\n\n--- Environment ---\n", 0),
              0u);
    EXPECT_EQ(plain.find("Crash report attached"), std::string::npos);
    EXPECT_NE(plain.find("Locale: de_DE\n--- Recent activity ---\n"), std::string::npos);
    EXPECT_EQ(bugReportSubject("0.9.4"), "Vellomark bug report \u2014 v0.9.4");
}

TEST(BugReportText, TheMailLinkBodyIsCutAfter1800Characters) {
    const std::string note = "\n\n\u2026(full report copied to your clipboard \u2014 paste here)";
    struct Case {
        std::string report;
        std::string body;
    };
    const std::string e1800(1800, 'e');
    // Two-byte characters count once each, and a cut never splits one.
    std::string umlauts;
    for (int i = 0; i < 1801; ++i)
        umlauts += "\u00FC";
    const Case cases[] = {
        {"", ""},
        {e1800, e1800},
        {e1800 + "x", e1800 + note},
        {umlauts, umlauts.substr(0, 3600) + note},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report.size());
        EXPECT_EQ(mailLinkBody(c.report), c.body);
    }
}

class CrashReportsTest : public testing::TempFolderTest {
  protected:
    std::filesystem::path touch(const std::string& name) {
        std::ofstream(folder_ / name) << "report";
        return folder_ / name;
    }
};

TEST_F(CrashReportsTest, OnlyOurReportsNewerThanTheLastOfferedCount) {
    EXPECT_TRUE(isCrashReportName("vellomark-2026-12-16-110203.crash"));
    EXPECT_TRUE(isCrashReportName("Vellomark_2026-12-16.IPS"));
    EXPECT_FALSE(isCrashReportName("Other-2026-12-16.ips"));
    EXPECT_FALSE(isCrashReportName("vellomark-2026-12-16.crash.txt"));

    EXPECT_FALSE(newestCrashReport(folder_ / "missing", 0));
    touch("Other-2026-12-16.ips");
    EXPECT_FALSE(newestCrashReport(folder_, 0));

    touch("vellomark-a.crash");
    const auto first = newestCrashReport(folder_, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->file.filename(), "vellomark-a.crash");
    EXPECT_NEAR(first->createdUnix, Date::now().unixTime(), 60);
    // Equal to the last offered time is not newer.
    EXPECT_FALSE(newestCrashReport(folder_, first->createdUnix));

    std::filesystem::path second;
    // A later file: the file system's clock may be coarse, so wait until it is newer.
    for (int i = 0; i < 400; ++i) {
        std::filesystem::remove(folder_ / "VELLOMARK-b.ips");
        second = touch("VELLOMARK-b.ips");
        const auto newest = newestCrashReport(folder_, 0);
        if (newest && newest->file == second)
            break;
        ::usleep(5000);
    }
    const auto newest = newestCrashReport(folder_, 0);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->file, second);
    EXPECT_FALSE(newestCrashReport(folder_, newest->createdUnix));
}

}  // namespace
}  // namespace vm
