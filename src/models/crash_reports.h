#pragma once

// Finding the crash report of an earlier run that has not been offered yet. Reports are
// only read here, never written or deleted. Any thread.

#include <filesystem>
#include <optional>
#include <string_view>

namespace vm {

// Whether a file name is one of this application's crash reports: lower-cased, it begins
// with "vellomark" and ends with ".ips" or ".crash".
bool isCrashReportName(std::string_view fileName);

struct CrashReport {
    std::filesystem::path file;
    double createdUnix = 0;  // creation time, seconds since 1970
};

// The newest crash report in `folder` created strictly after `lastSeenUnix` (seconds since
// 1970); among equal times the first listed wins. The creation time is the file's birth
// time, else its modification time (reports are written once); files with neither are
// skipped. Nothing when the folder cannot be listed or holds no newer report.
std::optional<CrashReport> newestCrashReport(const std::filesystem::path& folder,
                                             double lastSeenUnix);

}  // namespace vm
