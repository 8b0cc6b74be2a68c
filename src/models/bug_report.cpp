#include "models/bug_report.h"

#include "models/unicode_text.h"

namespace vm {

std::string buildBugReport(std::string_view userText,
                           const std::optional<std::string>& crashFileName,
                           const BugReportEnvironment& environment) {
    std::string description(trimmed(userText, TrimSet::whitespaceAndLineBreaks));
    if (description.empty())
        description = "(no description)";
    std::string report = "--- What happened ---\n" + description;
    report += "\n\n--- Environment ---\nVellomark " + environment.appVersion + " (" +
              environment.appBuild + ")\n" + environment.osVersion +
              "\nModel: " + environment.hardwareModel + " \u00B7 " + environment.architecture +
              " \u00B7 " + std::to_string(environment.memoryGB) +
              " GB RAM\nLocale: " + environment.locale + "\n";
    if (crashFileName)
        report += "Crash report attached: " + *crashFileName + "\n\n";
    report += "--- Recent activity ---\n" + environment.recentActivity + "\n";
    return report;
}

std::string bugReportSubject(std::string_view appVersion) {
    return "Vellomark bug report \u2014 v" + std::string(appVersion);
}

std::string mailLinkBody(std::string_view report) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < report.size(); ++i) {
        // Only lead bytes start a character, so a cut never splits one.
        if ((static_cast<unsigned char>(report[i]) & 0xC0) == 0x80)
            continue;
        if (characters == kMailLinkBodyLimit) {
            return std::string(report.substr(0, i)) +
                   "\n\n\u2026(full report copied to your clipboard \u2014 paste here)";
        }
        ++characters;
    }
    return std::string(report);
}

}  // namespace vm
