#pragma once

// Crash reports and bug reports by e-mail. At start the reporter looks for a crash report
// of an earlier run that it has not offered yet and, 2 s later, offers it in the report
// dialog; the Help menu and the settings open the same dialog without a crash file. The
// report goes to the user's mail program with the crash file attached, or, when there is
// none, onto the clipboard and into a mail link. Nothing is sent by the application.

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "models/bug_report.h"

namespace vm {

class Preferences;

class BugReporter : public QObject {
    Q_OBJECT

  public:
    // Preference: creation time (seconds since 1970) of the newest crash report offered.
    static constexpr const char* kLastCrashSeenKey = "diag.lastCrashSeen";

    struct Options {
        std::filesystem::path crashFolder;  // empty: crashReportsFolder()
        std::chrono::milliseconds crashDialogDelay{2000};
    };

    // Keeps "diag.lastCrashSeen" in `preferences`, which must outlive it. The application
    // state owns the reporter of the application.
    BugReporter(Options options, Preferences& preferences, QObject* parent = nullptr);

    // The version and build number, "?" when the build left them empty.
    static QString appVersion();
    static QString appBuild();
    // The program and the machine as the report states them, with the newest 120 lines of
    // the activity log. Reads files; main thread.
    static BugReportEnvironment environment();

    // Finds the newest crash report created after "diag.lastCrashSeen", stores its time
    // there at once (so it is offered once, whatever the user does) and opens the dialog
    // for it after the delay. Nothing when there is none. Main thread.
    void checkForCrashes();

    // Shows the modal dialog; "Compose Email…" composes the report with the typed text.
    // Returns when the dialog has closed. Main thread.
    void presentReportDialog(const std::optional<std::filesystem::path>& crashFile);

    // Hands the report to the mail program (subject "Vellomark bug report — v…", the
    // support address, the crash file attached); when that fails, puts the whole report on
    // the clipboard and opens a mail link whose body is cut at 1800 characters. Main thread.
    void compose(const QString& userText, const std::optional<std::filesystem::path>& crashFile);

  signals:
    // The dialog for an offered crash report is about to show (tests watch this).
    void crashReportOffered(const QString& crashFile);

  private:
    void composeWithLink(const std::string& report);

    Options options_;
    Preferences& preferences_;
};

}  // namespace vm
