#pragma once

// The text of a bug report and of the mail that carries it. Pure functions; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vm {

// What the report says about the program and the machine.
struct BugReportEnvironment {
    std::string appVersion;      // "0.9.4", or "?"
    std::string appBuild;        // "1", or "?"
    std::string osVersion;       // system_info::osVersion()
    std::string hardwareModel;   // system_info::hardwareModel()
    std::string architecture;    // system_info::architecture()
    long long memoryGB = 0;      // system_info::memoryGB(physical memory)
    std::string locale;          // "en_US"
    std::string recentActivity;  // the newest 120 lines of the activity log
};

// Where bug reports and the settings' "Contact Support" link write to.
inline constexpr const char* kSupportAddress = "support@vellomark.app";

inline constexpr std::size_t kBugReportActivityLines = 120;
// Longest report text a mail link carries before it is cut.
inline constexpr std::size_t kMailLinkBodyLimit = 1800;

// The report: the description (trimmed; "(no description)" when empty), the environment,
// the crash file's name when there is one, and the recent activity, in sections headed
// "--- What happened ---", "--- Environment ---" and "--- Recent activity ---".
std::string buildBugReport(std::string_view userText,
                           const std::optional<std::string>& crashFileName,
                           const BugReportEnvironment& environment);

// "Vellomark bug report — v" + the version.
std::string bugReportSubject(std::string_view appVersion);

// The body of the fallback mail link: the report whole when it has at most 1800
// characters (Unicode code points), else its first 1800 followed by a note that the full
// report is on the clipboard.
std::string mailLinkBody(std::string_view report);

}  // namespace vm
