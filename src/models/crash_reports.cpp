#include "models/crash_reports.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include "base/file_times.h"

namespace vm {

bool isCrashReportName(std::string_view fileName) {
    std::string lower(fileName);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto endsWith = [&](std::string_view suffix) {
        return lower.size() >= suffix.size() &&
               std::string_view(lower).substr(lower.size() - suffix.size()) == suffix;
    };
    return lower.rfind("vellomark", 0) == 0 && (endsWith(".ips") || endsWith(".crash"));
}

std::optional<CrashReport> newestCrashReport(const std::filesystem::path& folder,
                                             double lastSeenUnix) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return std::nullopt;
    std::optional<CrashReport> newest;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::filesystem::path& file = it->path();
        if (!isCrashReportName(file.filename().string()))
            continue;
        std::optional<Date> created = fileBirthTime(file);
        if (!created)
            created = fileModificationTime(file);
        if (!created || created->unixTime() <= lastSeenUnix)
            continue;
        if (!newest || created->unixTime() > newest->createdUnix)
            newest = CrashReport{file, created->unixTime()};
    }
    return newest;
}

}  // namespace vm
