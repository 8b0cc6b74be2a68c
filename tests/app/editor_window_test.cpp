#include "app/editor_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGlyphRun>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRawFont>
#include <QSettings>
#include <QTest>
#include <QTextLayout>
#include <QThreadPool>
#include <QVariantAnimation>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/app_state.h"
#include "app/recorder_menu.h"
#include "app_test_support.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "media/player/player.h"
#include "models/edit_document.h"
#include "runtime/background_pool.h"
#include "support/environment_override.h"
#include "support/event_loop.h"
#include "ui/editor/editor_view.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/elided_label.h"
#include "ui/library/preview_sheet.h"
#include "ui/tray/recorder_menu_view.h"

namespace vm {
namespace {

class EditorWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureWidgetApplication();
        testing::useTestSettings(dir_.path());
        state_ = std::make_unique<AppState>(testing::testAppOptions(dir_.path()));
    }
    // The editor's preview build runs on the background pool; the process must not end (and the
    // fixture folder must not go) under it.
    void TearDown() override { backgroundPool().waitForDone(); }

    testing::TempDir dir_;
    testing::EnvironmentOverride data_{"XDG_DATA_HOME", (dir_ / "data").string()};
    std::unique_ptr<AppState> state_;
};

TEST_F(EditorWindowTest, FollowsTheOpenRecordingAndOffersHelp) {
    EditorWindow window(*state_);
    EXPECT_EQ(window.windowTitle(), "Vellomark \u2014 Editor");
    EXPECT_EQ(window.size(), QSize(1200, 760));
    const QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 1);
    QStringList items;
    for (QAction* action : menus.front()->menu()->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{"Vellomark Help", "Report a Bug\u2026"}));

    EXPECT_FALSE(window.view().isEditing());
    testing::RecordingSpec spec;
    spec.capture.duration = 1;
    const auto folder = dir_ / "Videos" / "2026-12-16 10.00.00";
    ASSERT_TRUE(testing::makeRecordingFolder(folder, spec));
    state_->reloadSessions();
    state_->setEditingSession(RecordingSession{folder});
    EXPECT_TRUE(window.view().isEditing());
    // The editor's own way back to the library clears the state's open recording.
    window.view().handleEscape();
    window.view().handleEscape();
    EXPECT_TRUE(testing::runEventsUntil([&] { return !state_->editingSession(); }, 20));
    EXPECT_FALSE(window.view().isEditing());
}

// Escape closes the topmost thing only: with the tray window or the music credits popover
// open over a recording in the editor, the press closes that pop-up and the recording stays,
// also when the window system hands the press to the editor (a pop-up whose keyboard grab
// did not take, as under some window managers). The next Escape closes the recording.
TEST_F(EditorWindowTest, EscapeClosesAnOpenPopUpBeforeTheRecording) {
    testing::RecordingSpec spec;
    spec.capture.duration = 1;
    const auto folder = dir_ / "Videos" / "2026-12-16 10.00.00";
    ASSERT_TRUE(testing::makeRecordingFolder(folder, spec));
    state_->reloadSessions();
    EditorWindow window(*state_);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    std::unique_ptr<RecorderMenuView> tray = makeRecorderMenuView(
        *state_, [] {}, [] {});

    struct Case {
        const char* name;
        std::function<QWidget*()> open;  // opens the pop-up, gives its window
        bool toEditor;                   // the press arrives at the editor's window
    };
    const auto openTray = [&]() -> QWidget* {
        tray->popUp(QRect());
        return tray.get();
    };
    const auto openCredits = [&]() -> QWidget* {
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->text() == "Music credits") {
                button->click();
                return QApplication::activePopupWidget();
            }
        }
        return nullptr;
    };
    const Case cases[] = {
        {"the tray window, the press at the editor", openTray, true},
        {"the tray window, the press at the tray window", openTray, false},
        {"the credits popover, the press at the editor", openCredits, true},
        {"the credits popover, the press at the popover", openCredits, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state_->setEditingSession(RecordingSession{folder});
        ASSERT_TRUE(window.view().isEditing());
        // The credits popover deletes itself once closed.
        QPointer<QWidget> popup = c.open();
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        QTest::keyClick(c.toEditor ? window.windowHandle() : popup->windowHandle(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(popup && popup->isVisible());
        EXPECT_TRUE(window.view().isEditing());

        // Nothing is open above it now: Escape closes the recording.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        EXPECT_TRUE(testing::runEventsUntil([&] { return !window.view().isEditing(); }, 10));
    }
}

// No window's size follows a recording's name. With any name the editor keeps the minimum
// size it has with a date for a title (which fits a 1366 × 768 screen), keeps its width and
// its buttons, and shortens the title to the room it has; the preview sheet keeps its width
// and the tray window's list its rows, each shortening the name too.
TEST_F(EditorWindowTest, ALongNameIsShortenedAndWidensNoWindow) {
    testing::RecordingSpec spec;
    spec.capture.duration = 1;
    const auto folder = dir_ / "Videos" / "2026-12-16 10.00.00";
    ASSERT_TRUE(testing::makeRecordingFolder(folder, spec));
    state_->reloadSessions();
    const RecordingSession session{folder};
    EditorWindow window(*state_);
    window.show();
    state_->setEditingSession(session);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    const QSize minimum = window.minimumSizeHint();
    const QSize size = window.size();
    ASSERT_LE(minimum.width(), 1366);
    ASSERT_LE(minimum.height(), 768);
    int sheetWidth = 0;
    {
        PreviewSheet sheet(session, &window);
        sheetWidth = sheet.width();
    }

    QString ascii;
    while (ascii.size() < 255)
        ascii += QStringLiteral("Quarterly_planning_review_");
    ascii.truncate(255);
    QString cjk;
    while (cjk.size() < 220)
        cjk += QString::fromUtf8("会议记录🎬演示🎉");
    cjk.truncate(220);
    QString combining;
    while (combining.size() < 240)
        combining += QString::fromUtf8("Ṩ̃e\u0301\u0327a\u0308 ");
    QString rightToLeft;
    while (rightToLeft.size() < 220)
        rightToLeft += QString::fromUtf8("סיכום הפגישה השבועית ");
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"ASCII, 255 bytes", ascii},
        {"CJK and emoji, 220 characters", cjk},
        {"combining marks", combining},
        {"right to left", rightToLeft},
    };
    const char* screenshots = std::getenv("VELLOMARK_SCREENSHOTS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.setCustomName(c.text.toStdString());
        state_->setEditingSession(std::nullopt);
        state_->setEditingSession(session);
        ASSERT_TRUE(window.view().isEditing());
        QApplication::processEvents();

        EXPECT_EQ(window.minimumSizeHint(), minimum);
        EXPECT_EQ(window.size(), size);
        EditorTopBar* bar = window.view().topBar();
        ElidedLabel* title = bar->title();
        EXPECT_EQ(title->text(), c.text.trimmed());
        EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026))) << title->shownText().toStdString();
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->shownText()), title->width());
        // The buttons keep their places and sizes inside the bar.
        for (QWidget* button : {static_cast<QWidget*>(bar->recordButton()),
                                static_cast<QWidget*>(bar->exportButton())}) {
            EXPECT_TRUE(bar->rect().contains(button->geometry()));
            EXPECT_GE(button->width(), button->sizeHint().width());
        }
        EXPECT_LE(title->geometry().right(), bar->recordButton()->geometry().left());

        PreviewSheet sheet(session, &window);
        EXPECT_EQ(sheet.width(), sheetWidth);
        auto* sheetTitle = sheet.findChild<ElidedLabel*>("title");
        ASSERT_NE(sheetTitle, nullptr);
        sheet.show();
        QApplication::processEvents();
        EXPECT_TRUE(sheetTitle->shownText().endsWith(QChar(0x2026)));
        EXPECT_LE(sheetTitle->geometry().right(), sheet.width());

        std::unique_ptr<RecorderMenuView> tray = makeRecorderMenuView(
            *state_, [] {}, [] {});
        tray->popUp(QRect());
        QApplication::processEvents();
        EXPECT_EQ(tray->width(), 300);
        bool listed = false;
        for (QPushButton* row : tray->findChildren<QPushButton*>("openRecording")) {
            for (QLabel* label : row->findChildren<QLabel*>()) {
                if (label->text().endsWith(QChar(0x2026))) {
                    listed = true;
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), 172);
                }
            }
        }
        EXPECT_TRUE(listed) << "the tray's list shows the name shortened";
        tray->close();

        if (screenshots) {
            // The pictures show the editor itself, not the swap from the library, and the
            // sheet with its movie's first picture.
            ASSERT_TRUE(testing::runEventsUntil([&] {
                return !window.findChild<QVariantAnimation*>("screenTransition") &&
                       sheet.player() && !sheet.player()->currentFrame().isNull();
            }));
            for (const char* appearance : {"light", "dark"}) {
                applyAppTheme(appearance);
                QApplication::processEvents();
                const QString file =
                    QStringLiteral("%1/long-name-%2-%3.png")
                        .arg(screenshots, QString(c.name).replace(' ', '-'), appearance);
                window.grab().save(file);
                sheet.grab().save(QString(file).replace("long-name", "long-name-sheet"));
            }
            applyAppTheme("light");
        }
    }
    // Emoji in a name are drawn from a font that has them, not as empty boxes: no glyph of
    // the title's text is the missing-glyph box (glyph 0).
    QTextLayout layout(QString::fromUtf8("Launch 🎬🎉"), window.view().topBar()->title()->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes()) {
            EXPECT_NE(glyph, 0u) << "a missing glyph in "
                                 << run.rawFont().familyName().toStdString();
            ++glyphs;
        }
    }
    EXPECT_GE(glyphs, 9);

    // Back to the library and to a short name, the window is as it was.
    state_->setEditingSession(std::nullopt);
    session.setCustomName(std::nullopt);
    state_->setEditingSession(session);
    QApplication::processEvents();
    EXPECT_EQ(window.minimumSizeHint(), minimum);
    EXPECT_EQ(window.size(), size);
}

// Quitting while an export overwrites an earlier file: the quit waits for the export to
// end, the earlier file stays as it was and nothing half-written is left beside it; the
// edit made just before is on disk when the quit goes on.
TEST_F(EditorWindowTest, AQuitEndsARunningExportAndSavesTheLastEdit) {
    testing::RecordingSpec spec;
    spec.capture.width = 1280;
    spec.capture.height = 800;
    spec.capture.duration = 20;
    const auto folder = dir_ / "Videos" / "2026-12-16 10.00.00";
    ASSERT_TRUE(testing::makeRecordingFolder(folder, spec));
    state_->reloadSessions();
    state_->setEditingSession(RecordingSession{folder});
    EditorWindow window(*state_);
    EditorModel& model = state_->editorModel();
    ASSERT_EQ(&window.view().model(), &model) << "the window shows the state's model";
    ASSERT_TRUE(testing::runEventsUntil(
        [&] {
            return !model.preview().isPreparingPreview() && model.preview().outputDuration() > 0;
        },
        60));

    const auto exports = dir_ / "Exports";
    std::filesystem::create_directories(exports);
    const auto earlier = exports / "Take.mp4";
    const std::string earlierBytes = "an earlier export";
    std::ofstream(earlier) << earlierBytes;
    model.exporter().exportTo(earlier);
    ASSERT_TRUE(model.exporter().isExporting());
    ASSERT_TRUE(
        testing::runEventsUntil([&] { return model.exporter().exportProgress() > 0.02; }, 60));
    ASSERT_TRUE(model.exporter().isExporting()) << "the export ended before the quit";
    const std::size_t zooms = model.edits().settings().zoomSegments.size();
    model.edits().addZoom(1.0);

    bool done = false;
    state_->finishForQuit([&] { done = true; });
    ASSERT_TRUE(done) << "nothing was recording: the quit goes on at once";
    auto saved = readEditDocument(folder);
    ASSERT_TRUE(saved && saved.value()) << "no edit.json";
    EXPECT_EQ(saved.value()->zoomSegments.size(), zooms + 1) << "the last edit is not on disk";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(exports))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"Take.mp4"}) << "a partial file is left";
    std::ifstream in(earlier);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlierBytes);
    ASSERT_TRUE(testing::runEventsUntil([&] { return !model.exporter().isExporting(); }, 5));
    EXPECT_EQ(model.notice().statusMessage().value_or(""), "Export cancelled.");
}

// The window with a recording open after a stop, light and dark; the pictures go to
// $VELLOMARK_SCREENSHOTS.
TEST_F(EditorWindowTest, ShowsTheOpenRecordingInLightAndDark) {
    testing::RecordingSpec spec;
    spec.capture.width = 1280;
    spec.capture.height = 800;
    spec.capture.duration = 2;
    const auto folder = dir_ / "Videos" / "2026-12-16 10.00.00";
    ASSERT_TRUE(testing::makeRecordingFolder(folder, spec));
    state_->reloadSessions();
    state_->setEditingSession(RecordingSession{folder});
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        applyAppTheme(theme);
        EditorWindow window(*state_);
        window.show();
        ASSERT_TRUE(testing::runEventsUntil(
            [&] { return window.view().model().preview().outputDuration() > 0; }, 30));
        testing::runEventsFor(0.5);
        const QImage shot = window.grab().toImage();
        EXPECT_EQ(shot.size(), QSize(1200, 760) * window.devicePixelRatio());
        const QColor corner = shot.pixelColor(shot.width() - 5, shot.height() - 5);
        EXPECT_EQ(corner.lightnessF() < 0.5, std::string(theme) == "dark");
        if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
            QDir().mkpath(folder);
            shot.save(QDir(folder).filePath(QString("editor-window-%1.png").arg(theme)));
        }
    }
    applyAppTheme("system");
}

}  // namespace
}  // namespace vm
