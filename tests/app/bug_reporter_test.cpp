#include "app/bug_reporter.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QUrlQuery>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/app_version.h"
#include "fixtures/temp_dir.h"
#include "platform/desktop/preferences.h"
#include "platform/system/crash_handler.h"
#include "support/environment_override.h"
#include "support/event_loop.h"
#include "support/link_recorder.h"
#include "support/widget_app.h"
#include "ui/kit/app_theme.h"
#include "ui/settings/bug_report_dialog.h"

namespace vm {
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class BugReporterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureWidgetApplication();
        testing::useSettingsIn(dir_ / "config");
        preferences_ = std::make_unique<Preferences>();
        QDesktopServices::setUrlHandler("mailto", &links_, "open");
        QGuiApplication::clipboard()->setText("before");
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler("mailto"); }

    // A stand-in for xdg-email on PATH that records its arguments (NUL-separated) and
    // exits with the given status.
    void installMailProgram(int exitStatus) {
        std::filesystem::create_directories(dir_ / "bin");
        std::ofstream script(dir_ / "bin" / "xdg-email");
        script << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << (dir_ / "arguments").string()
               << ".part'\nmv '" << (dir_ / "arguments").string() << ".part' '"
               << (dir_ / "arguments").string() << "'\nexit " << exitStatus << "\n";
        script.close();
        std::filesystem::permissions(dir_ / "bin" / "xdg-email", std::filesystem::perms::owner_all);
    }
    std::vector<std::string> recordedArguments() {
        std::vector<std::string> arguments;
        std::string all = readFile(dir_ / "arguments");
        std::size_t start = 0;
        for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
            arguments.push_back(all.substr(start, end - start));
        }
        return arguments;
    }

    testing::TempDir dir_;
    std::unique_ptr<Preferences> preferences_;
    testing::LinkRecorder links_;
};

TEST_F(BugReporterTest, AReportGoesToTheMailProgramAsAnArgumentList) {
    installMailProgram(0);
    testing::EnvironmentOverride path("PATH", (dir_ / "bin").string() + ":/usr/bin:/bin");
    BugReporter reporter({dir_ / "reports", std::chrono::milliseconds(0)}, *preferences_);
    const std::filesystem::path crash = dir_ / "vellomark-2026-12-16-110203.crash";
    std::ofstream(crash) << "Signal: 11";
    // Shell syntax in the description must arrive as plain text.
    const QString userText = "It froze $(touch '" +
                             QString::fromStdString((dir_ / "pwned").string()) +
                             "'); `id` & \"quoted\"";
    reporter.compose(userText, crash);
    ASSERT_TRUE(
        testing::runEventsUntil([&] { return std::filesystem::exists(dir_ / "arguments"); }));
    testing::runEventsFor(0.3);

    const std::vector<std::string> arguments = recordedArguments();
    ASSERT_EQ(arguments.size(), 8u);
    EXPECT_EQ(arguments[0], "--utf8");
    EXPECT_EQ(arguments[1], "--subject");
    EXPECT_EQ(arguments[2], std::string("Vellomark bug report \u2014 v") + kAppVersion);
    EXPECT_EQ(arguments[3], "--body");
    EXPECT_EQ(arguments[4].rfind("--- What happened ---\n" + userText.toStdString() + "\n\n", 0),
              0u);
    EXPECT_NE(arguments[4].find("Crash report attached: vellomark-2026-12-16-110203.crash\n"),
              std::string::npos);
    EXPECT_EQ(arguments[5], "--attach");
    EXPECT_EQ(arguments[6], crash.string());
    EXPECT_EQ(arguments[7], kSupportAddress);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_TRUE(links_.opened.isEmpty());
}

// Without a working mail program the whole report goes onto the clipboard and a mail link
// carries its first 1800 characters.
TEST_F(BugReporterTest, WithoutAMailProgramTheClipboardAndAMailLinkTakeOver) {
    struct Case {
        const char* name;
        bool installed;
    };
    for (const Case& c : {Case{"fails", true}, Case{"missing", false}}) {
        SCOPED_TRACE(c.name);
        links_.opened.clear();
        std::filesystem::remove_all(dir_ / "bin");
        if (c.installed)
            installMailProgram(3);
        testing::EnvironmentOverride path("PATH", (dir_ / "bin").string());
        BugReporter reporter({dir_ / "reports", std::chrono::milliseconds(0)}, *preferences_);
        const QString userText = QString(2000, 'w') + " & more=yes #1 + 2";
        reporter.compose(userText, std::nullopt);
        ASSERT_TRUE(testing::runEventsUntil([&] { return !links_.opened.isEmpty(); }));

        const QString report = QGuiApplication::clipboard()->text();
        EXPECT_TRUE(report.startsWith("--- What happened ---\n" + userText + "\n\n"));
        EXPECT_TRUE(report.endsWith("\n"));
        const QUrl link = links_.opened.front();
        EXPECT_EQ(link.scheme(), "mailto");
        EXPECT_EQ(link.path(), kSupportAddress);
        const QUrlQuery query(link);
        EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded),
                  QString("Vellomark bug report \u2014 v") + kAppVersion);
        EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded),
                  report.left(1800) +
                      "\n\n\u2026(full report copied to your clipboard \u2014 paste here)");
    }
}

TEST_F(BugReporterTest, TheDialogComposesOnlyWhenAsked) {
    testing::EnvironmentOverride path("PATH", (dir_ / "bin").string());
    BugReporter reporter({dir_ / "reports", std::chrono::milliseconds(0)}, *preferences_);
    for (bool compose : {false, true}) {
        SCOPED_TRACE(compose);
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<BugReportDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->textBox()->size(), QSize(360, 96));
            dialog->textBox()->setPlainText("Export stopped at 40 %");
            if (compose)
                dialog->composeButton()->click();
            else
                dialog->reject();
        });
        reporter.presentReportDialog(std::nullopt);
        if (compose)
            testing::runEventsUntil([&] { return !links_.opened.isEmpty(); });
        else
            testing::runEventsFor(0.2);  // long enough for a wrongly opened link to show
        EXPECT_EQ(links_.opened.size(), compose ? 1 : 0);
    }
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(
        "--- What happened ---\nExport stopped at 40 %\n\n"));
}

// The dialog as a user sees it, light and dark; the pictures go to $VELLOMARK_SCREENSHOTS
// when set, for a person to look at.
TEST_F(BugReporterTest, TheDialogFollowsTheAppearance) {
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        applyAppTheme(theme);
        for (bool afterCrash : {false, true}) {
            BugReportDialog dialog(afterCrash);
            dialog.textBox()->setPlainText(
                "The export stopped at 40 % and the button stayed grey.");
            dialog.adjustSize();
            const QImage shot = dialog.grab().toImage();
            EXPECT_GE(shot.width(), 360);
            const QColor background = shot.pixelColor(2, shot.height() / 2);
            EXPECT_EQ(background.lightnessF() < 0.5, std::string(theme) == "dark");
            if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
                QDir().mkpath(folder);
                shot.save(QDir(folder).filePath(
                    QString("bug-report-%1-%2.png").arg(afterCrash ? "crash" : "plain", theme)));
            }
        }
    }
    applyAppTheme("system");
}

// A crashing child of the application leaves a report; the next start offers it once.
TEST_F(BugReporterTest, ACrashOfAnEarlierRunIsOfferedOnce) {
    const std::filesystem::path reports = dir_ / "reports";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        installCrashHandler(reports, "0.9.4 (1)");
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        ::_exit(99);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    QStringList titles;
    auto launch = [&](bool offers) {
        BugReporter reporter({reports, std::chrono::milliseconds(0)}, *preferences_);
        QSignalSpy offered(&reporter, &BugReporter::crashReportOffered);
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* dialog = QApplication::activeModalWidget()) {
                titles << dialog->findChild<QLabel*>("title")->text();
                static_cast<QDialog*>(dialog)->reject();
            }
        });
        closer.start(10);
        reporter.checkForCrashes();
        if (offers)
            testing::runEventsUntil([&] { return !offered.isEmpty() && !titles.isEmpty(); });
        else
            testing::runEventsFor(0.5);  // long enough for a second offer to show
        return offered.size() == 1 ? offered.front().front().toString() : QString();
    };
    const QString first = launch(true);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith("vellomark-"));
    EXPECT_EQ(titles, QStringList{"Vellomark quit unexpectedly"});
    EXPECT_GT(preferences_->value(BugReporter::kLastCrashSeenKey).toDouble(), 0.0);
    EXPECT_TRUE(launch(false).isEmpty());
    EXPECT_EQ(titles.size(), 1);
}

}  // namespace
}  // namespace vm
