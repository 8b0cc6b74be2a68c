#include "app/app_state.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <fstream>

#include "app_test_support.h"
#include "base/file_io.h"
#include "fixtures/foreign_movies.h"
#include "fixtures/temp_dir.h"
#include "fixtures/test_movie.h"
#include "media/media_error.h"
#include "models/activity_log.h"
#include "support/environment_override.h"
#include "support/event_loop.h"

namespace vm {
namespace {

class AppStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureWidgetApplication();
        testing::useTestSettings(dir_.path());
    }

    AppState::Options options() { return testing::testAppOptions(dir_.path()); }

    // Answers every alert that opens, noting its title and text.
    void answerAlerts() {
        QObject::connect(&alertWatch_, &QTimer::timeout, [this] {
            if (auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                alerts_ << alert->text() + " | " + alert->informativeText();
                alert->accept();
            }
        });
        alertWatch_.start(10);
    }

    testing::TempDir dir_;
    testing::EnvironmentOverride data_{"XDG_DATA_HOME", (dir_ / "data").string()};
    QTimer alertWatch_;
    QStringList alerts_;
};

TEST_F(AppStateTest, FilesAreImportedOneAfterAnotherAndFailuresAreShown) {
    testing::TestMovieSpec spec;
    spec.duration = 0.5;
    ASSERT_TRUE(testing::writeTestMovie(dir_ / "first.mov", spec));
    ASSERT_TRUE(testing::writeTestMovie(dir_ / "third.mp4", spec));
    std::ofstream(dir_ / "second.mov") << "not a movie";
    answerAlerts();

    AppState state(options());
    QStringList opened;
    state.setOpenWindow([&](const QString& id) { opened << id; });
    QSignalSpy finished(&state, &AppState::importFinished);
    QList<bool> importingWhileFinished;
    QObject::connect(&state, &AppState::importFinished,
                     [&] { importingWhileFinished << state.isImportingVideo(); });
    const auto path = [&](const char* name) {
        return QString::fromStdString((dir_ / name).string());
    };
    state.importVideos({path("first.mov"), path("second.mov")});
    state.importVideos({path("third.mp4")});
    ASSERT_TRUE(testing::runEventsUntil([&] { return finished.size() == 3; }, 60));

    ASSERT_EQ(finished.size(), 3);
    EXPECT_EQ(finished[0], (QList<QVariant>{path("first.mov"), true}));
    EXPECT_EQ(finished[1], (QList<QVariant>{path("second.mov"), false}));
    EXPECT_EQ(finished[2], (QList<QVariant>{path("third.mp4"), true}));
    EXPECT_EQ(importingWhileFinished, (QList<bool>{false, false, false}));
    EXPECT_FALSE(state.isImportingVideo());
    ASSERT_EQ(alerts_.size(), 1);
    EXPECT_EQ(alerts_.front(),
              QStringLiteral("Couldn\u2019t open that video | \u201Csecond.mov\u201D "
                             "is not a video file Vellomark can read."));
    EXPECT_EQ(opened, (QStringList{"editor", "editor"}));
    ASSERT_EQ(state.sessions().size(), 2u);
    ASSERT_TRUE(state.editingSession());
    EXPECT_EQ(state.editingSession()->customName(), "third");

    Diagnostics::shared().flush();
    const std::string log = Diagnostics::recent(ActivityLog::kMaxLines);
    const auto first = log.find("imported video \u2713 ");
    const auto failed = log.find("video import failed \u2014 ");
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_LT(first, failed);
    EXPECT_NE(log.find("imported video \u2713 ", failed), std::string::npos);
}

// A movie cut short tells the user what the import found: how much of it plays, kept as
// the recording, or the refusal when less than a second plays (the first 60 kB of a movie
// whose header comes first).
TEST_F(AppStateTest, AMovieCutShortIsImportedWithWhatPlaysOrRefusedWithAReason) {
    const auto whole = dir_ / "whole.mp4";
    ASSERT_TRUE(testing::writeHeaderFirstMovie(whole));
    const std::string bytes = readFile(whole).value();
    ASSERT_TRUE(writeFileAtomically(dir_ / "head.mp4", bytes.substr(0, 60'000)));
    ASSERT_TRUE(writeFileAtomically(dir_ / "most.mp4", bytes.substr(0, bytes.size() * 6 / 10)));
    answerAlerts();

    AppState state(options());
    QStringList opened;
    state.setOpenWindow([&](const QString& id) { opened << id; });
    QSignalSpy finished(&state, &AppState::importFinished);
    state.importVideos({QString::fromStdString((dir_ / "head.mp4").string()),
                        QString::fromStdString((dir_ / "most.mp4").string())});
    ASSERT_TRUE(testing::runEventsUntil([&] { return finished.size() == 2; }, 60));

    EXPECT_EQ(finished[0].at(1).toBool(), false);
    EXPECT_EQ(finished[1].at(1).toBool(), true);
    ASSERT_EQ(alerts_.size(), 2);
    EXPECT_TRUE(QRegularExpression(
                    QRegularExpression::anchoredPattern(
                        "Couldn\u2019t open that video \\| \u201Chead\\.mp4\u201D is cut short: "
                        "only 0\\.[0-9] s of its 10\\.0 s can be played\\."))
                    .match(alerts_[0])
                    .hasMatch())
        << alerts_[0].toStdString();
    EXPECT_TRUE(QRegularExpression(
                    QRegularExpression::anchoredPattern(
                        "That video is cut short \\| \u201Cmost\\.mp4\u201D is cut short: only "
                        "[3-8]\\.[0-9] s of its 10\\.0 s can be played\\. The recording holds "
                        "what plays\\."))
                    .match(alerts_[1])
                    .hasMatch())
        << alerts_[1].toStdString();
    EXPECT_EQ(opened, QStringList{"editor"});
    ASSERT_EQ(state.sessions().size(), 1u);
    ASSERT_TRUE(state.editingSession());
    EXPECT_EQ(state.editingSession()->customName(), "most");
}

// The alert names the file, never its folder, in words a user reads.
TEST(ImportFailureTextTest, SaysWhatIsWrongWithTheFileByName) {
    ASSERT_TRUE(testing::ensureWidgetApplication());  // the name is measured in its font
    struct Case {
        const char* name;
        Error error;
        const char* text;
    };
    // FFmpeg's codes for invalid data and for an early end (AVERROR_INVALIDDATA, AVERROR_EOF).
    constexpr int kInvalidData = -1094995529;
    constexpr int kEndOfFile = -541478725;
    const Case cases[] = {
        {"no video", RecordingSession::importError(RecordingSession::ImportError::noVideoTrack),
         "\u201Cclip.mov\u201D has no video in it."},
        {"no size", RecordingSession::importError(RecordingSession::ImportError::unreadable),
         "\u201Cclip.mov\u201D can\u2019t be read: its picture size or length is missing."},
        {"damaged", Error{media::kFFmpegErrorDomain, kInvalidData, "Invalid data", {}},
         "\u201Cclip.mov\u201D is not a video file Vellomark can read."},
        {"cut short", Error{media::kFFmpegErrorDomain, kEndOfFile, "End of file", {}},
         "\u201Cclip.mov\u201D is cut short: the file ends before the video does."},
        {"full disk",
         Error::make(5,
                     "The file \u201Cclip.mov\u201D couldn\u2019t be copied: "
                     "No space left on device."),
         "The file \u201Cclip.mov\u201D couldn\u2019t be copied: No space left on device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(importFailureText("/home/someone/Videos/clip.mov", c.error),
                  QString::fromUtf8(c.text));
    }
}

// A file name of 255 bytes is shortened in the middle inside the alert's sentence, so the
// alert (which wraps only at spaces) never grows wider than the screen; its start and its
// extension stay.
TEST(ImportFailureTextTest, ALongFileNameIsShortenedInTheMiddle) {
    ASSERT_TRUE(testing::ensureWidgetApplication());
    const std::string stem(251, 'a');
    const QString text = importFailureText(
        "/home/someone/Videos/" + stem + ".mov",
        RecordingSession::importError(RecordingSession::ImportError::noVideoTrack));
    const qsizetype close = text.indexOf(QChar(0x201D));
    ASSERT_GT(close, 0) << text.toStdString();
    const QString quoted = text.left(close + 1);
    EXPECT_TRUE(quoted.startsWith(QString::fromUtf8("\u201Caaa"))) << quoted.toStdString();
    EXPECT_TRUE(quoted.contains(QChar(0x2026))) << quoted.toStdString();
    EXPECT_TRUE(quoted.endsWith(QString::fromUtf8(".mov\u201D"))) << quoted.toStdString();
    EXPECT_LE(QFontMetrics(QApplication::font()).horizontalAdvance(quoted), 360);
    EXPECT_TRUE(text.endsWith(" has no video in it."));
}

TEST_F(AppStateTest, TheEditorOpensOnceTheWindowActionArrivesWithinTheRetry) {
    AppState state(options());
    QStringList opened;
    state.openEditorFromDock();
    QTimer::singleShot(100, [&] { state.setOpenWindow([&](const QString& id) { opened << id; }); });
    testing::runEventsUntil([&] { return !opened.isEmpty(); });
    EXPECT_EQ(opened, QStringList{"editor"});

    AppState late(options());
    QStringList neverOpened;
    late.openEditorFromDock();
    QTimer::singleShot(500,
                       [&] { late.setOpenWindow([&](const QString& id) { neverOpened << id; }); });
    testing::runEventsFor(0.8);
    EXPECT_TRUE(neverOpened.isEmpty());
}

TEST_F(AppStateTest, TheLaunchDefaultsAreRegisteredAndAStoredValueWins) {
    QSettings().setValue("countdownSeconds", 10);
    AppState state(options());
    const std::pair<const char*, QVariant> expected[] = {
        {"recordSystemAudio", true},
        {"recordMicrophone", false},
        {"recordKeystrokes", false},
        {"recordCamera", false},
        {"hideNotificationsWhileRecording", true},
        {"hideMenuBarWhileRecording", true},
        {"askCaptureTarget", true},
        {"captureMode", "fullScreen"},
        {"countdownSeconds", 10},
        {"didOnboard", false},
        {"launchAtLogin", false},
        {"appTheme", "system"},
    };
    for (const auto& [key, value] : expected) {
        SCOPED_TRACE(key);
        EXPECT_EQ(state.preferences().value(key), value);
    }
    EXPECT_FALSE(state.preferences().contains("didOnboard"));
}

}  // namespace
}  // namespace vm
