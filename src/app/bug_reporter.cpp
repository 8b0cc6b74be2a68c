#include "app/bug_reporter.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include "base/app_version.h"
#include "models/activity_log.h"
#include "models/crash_reports.h"
#include "platform/desktop/mail_composer.h"
#include "platform/desktop/preferences.h"
#include "platform/system/crash_handler.h"
#include "platform/system/system_info.h"
#include "ui/settings/bug_report_dialog.h"

namespace vm {

namespace {

QString orQuestionMark(const char* text) {
    return text[0] == '\0' ? QStringLiteral("?") : QString::fromUtf8(text);
}

}  // namespace

BugReporter::BugReporter(Options options, Preferences& preferences, QObject* parent)
    : QObject(parent), options_(std::move(options)), preferences_(preferences) {
    if (options_.crashFolder.empty())
        options_.crashFolder = crashReportsFolder();
}

QString BugReporter::appVersion() {
    return orQuestionMark(kAppVersion);
}

QString BugReporter::appBuild() {
    return orQuestionMark(kAppBuild);
}

BugReportEnvironment BugReporter::environment() {
    BugReportEnvironment environment;
    environment.appVersion = appVersion().toStdString();
    environment.appBuild = appBuild().toStdString();
    environment.osVersion = system_info::osVersion();
    environment.hardwareModel = system_info::hardwareModel();
    environment.architecture = system_info::architecture();
    environment.memoryGB = system_info::memoryGB(system_info::physicalMemoryBytes());
    environment.locale = QLocale::system().name().toStdString();
    environment.recentActivity = Diagnostics::recent(kBugReportActivityLines);
    return environment;
}

void BugReporter::checkForCrashes() {
    const double lastSeen = preferences_.value(kLastCrashSeenKey).toDouble();
    const std::optional<CrashReport> report = newestCrashReport(options_.crashFolder, lastSeen);
    if (!report)
        return;
    preferences_.setValue(kLastCrashSeenKey, report->createdUnix);
    preferences_.sync();
    QPointer<BugReporter> self(this);
    QTimer::singleShot(options_.crashDialogDelay, this, [self, file = report->file] {
        if (!self)
            return;
        emit self->crashReportOffered(QString::fromStdString(file.string()));
        self->presentReportDialog(file);
    });
}

void BugReporter::presentReportDialog(const std::optional<std::filesystem::path>& crashFile) {
    BugReportDialog dialog(crashFile.has_value());
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() == QDialog::Accepted)
        compose(dialog.userText(), crashFile);
}

void BugReporter::compose(const QString& userText,
                          const std::optional<std::filesystem::path>& crashFile) {
    std::optional<std::string> crashName;
    if (crashFile)
        crashName = crashFile->filename().string();
    const std::string report = buildBugReport(userText.toStdString(), crashName, environment());
    MailDraft draft{kSupportAddress,
                    QString::fromStdString(bugReportSubject(appVersion().toStdString())),
                    QString::fromStdString(report),
                    crashFile ? QString::fromStdString(crashFile->string()) : QString()};
    composeInMailProgram(draft, this, [this, report](bool accepted) {
        if (!accepted)
            composeWithLink(report);
    });
}

void BugReporter::composeWithLink(const std::string& report) {
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(QString::fromStdString(report));
    openMailLink(kSupportAddress,
                 QString::fromStdString(bugReportSubject(appVersion().toStdString())),
                 QString::fromStdString(mailLinkBody(report)));
}

}  // namespace vm
