// The tray window over an application state of the test's own: the numbers it shows, where
// it opens, its recent recordings (open, move to the Trash while the editor shows one), and
// screenshots light and dark written to $VELLOMARK_SCREENSHOTS (when set).
#include "app/recorder_menu.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStyleFactory>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "app/app_state.h"
#include "app/teleprompter_controller.h"
#include "app_test_support.h"
#include "fixtures/temp_dir.h"
#include "support/appearance_switch.h"
#include "support/environment_override.h"
#include "support/event_loop.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/pickers.h"
#include "ui/kit/shared_badges.h"

namespace vm {
namespace {

TEST(RecorderMenuNumbers, WindowOpensAtTheTrayIconOrTheTopRightCorner) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(300, 500);
    struct Case {
        QRect icon;
        QRect expected;
    };
    for (Case c : {
             // A top panel: under the icon, centred on it.
             Case{QRect(1000, 0, 24, 24), QRect(861, 28, 300, 500)},
             // A bottom panel: above the icon.
             Case{QRect(1000, 1056, 24, 24), QRect(861, 552, 300, 500)},
             // At the right edge: kept on the screen.
             Case{QRect(1900, 0, 20, 24), QRect(1620, 28, 300, 500)},
             // No tray: the top right corner.
             Case{QRect(), QRect(1612, 8, 300, 500)},
         })
        EXPECT_EQ(menuWindowGeometry(c.icon, size, screen), c.expected);
}

class RecorderMenuViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureWidgetApplication();
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        testing::useTestSettings(dir_.path());
        QSettings().clear();
        for (int i = 1; i <= 5; ++i) {
            const auto folder = dir_ / "Videos" / ("2026-12-0" + std::to_string(i) + " 10.00.00");
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "capture.mov") << "movie";
            std::ofstream(folder / "events.json") << "{}";
        }
        state_ = std::make_unique<AppState>(testing::testAppOptions(dir_.path()));
        state_->setOpenWindow([this](const QString& id) { opened_ << id; });
        state_->reloadSessions();
        view_ = makeRecorderMenuView(
            *state_, [this] { ++settingsOpened_; }, [] {});
    }
    void TearDown() override {
        view_.reset();
        applyAppTheme("system");
    }

    int recentRows() {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return static_cast<int>(view_->findChildren<QWidget*>("recentRow").size());
    }

    testing::TempDir dir_;
    testing::EnvironmentOverride data_{"XDG_DATA_HOME", (dir_ / "data").string()};
    std::unique_ptr<AppState> state_;
    std::unique_ptr<RecorderMenuView> view_;
    QStringList opened_;
    int settingsOpened_ = 0;
};

TEST_F(RecorderMenuViewTest, ShowsTheIdleControlsAndTheFourNewestRecordings) {
    view_->popUp(QRect(1000, 0, 24, 24));
    ASSERT_EQ(state_->sessions().size(), 5u);
    EXPECT_EQ(recentRows(), 4);
    EXPECT_EQ(view_->width(), 300);
    for (const char* key :
         {"recordSystemAudio", "recordMicrophone", "recordKeystrokes", "recordCamera",
          "hideNotificationsWhileRecording", "hideMenuBarWhileRecording"})
        EXPECT_NE(view_->findChild<QCheckBox*>(key), nullptr) << key;
    auto* modes = view_->findChild<SegmentedPicker*>("captureMode");
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->current(), 0);
    EXPECT_EQ(view_->findChild<QLabel*>("modeHint")->text(),
              "Click a screen to lock it in, then click it again or press Return to record.");

    // Area: stored, and the hint follows.
    QTest::mouseClick(modes, Qt::LeftButton, {}, modes->segmentRect(2).center());
    EXPECT_EQ(state_->preferences().value("captureMode").toString(), "area");
    recentRows();
    EXPECT_EQ(view_->findChild<QLabel*>("modeHint")->text(),
              "Drag to draw the area, adjust it, then press Return or Start.");

    // Without the picker switch there is no mode choice and no hint.
    state_->preferences().setValue("askCaptureTarget", false);
    recentRows();
    EXPECT_EQ(view_->findChild<SegmentedPicker*>("captureMode"), nullptr);
    EXPECT_EQ(view_->findChild<QLabel*>("modeHint"), nullptr);
}

TEST_F(RecorderMenuViewTest, EscapeOnAnOpenDropDownClosesOnlyTheDropDown) {
    view_->popUp(QRect());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    auto* countdown = view_->findChild<QComboBox*>("countdownSeconds");
    ASSERT_NE(countdown, nullptr);
    countdown->showPopup();
    // Held weakly: once closed, the list goes with the content whenever the window rebuilds
    // (a still that arrives late asks for that).
    QPointer<QWidget> list = countdown->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));

    // Through the window system, as a key press arrives: the override pass and the press.
    QTest::keyClick(list->windowHandle(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(!list || !list->isVisible());
    EXPECT_TRUE(view_->isVisible());

    // With nothing open above it, Escape closes the tray window.
    QTest::keyClick(view_->windowHandle(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(view_->isVisible());
}

// What changes while a drop-down's list is open (recordings come or go, a still loads late)
// waits for the list to close: the window's content is built anew, and the list would go
// with it from under the pointer.
TEST_F(RecorderMenuViewTest, AnOpenDropDownStaysOpenUntilItClosesAndThenTheWindowCatchesUp) {
    view_->popUp(QRect());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    ASSERT_EQ(recentRows(), 4);
    auto* countdown = view_->findChild<QComboBox*>("countdownSeconds");
    ASSERT_NE(countdown, nullptr);
    countdown->showPopup();
    QPointer<QWidget> list = countdown->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));

    // Three of the five recordings are removed by hand meanwhile.
    for (int i = 0; i < 3; ++i)
        std::filesystem::remove_all(state_->sessions()[i].folderURL);
    state_->reloadSessions();
    ASSERT_EQ(state_->sessions().size(), 2u);
    EXPECT_EQ(recentRows(), 4);
    ASSERT_FALSE(list.isNull()) << "the open list was taken away";
    EXPECT_TRUE(list->isVisible());

    QTest::keyClick(list->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(view_->isVisible());
    EXPECT_TRUE(testing::runEventsUntil([&] { return recentRows() == 2; }, 60));
    EXPECT_TRUE(!list || !list->isVisible());
}

TEST_F(RecorderMenuViewTest, TrashingTheOpenRecordingClosesItInTheEditorFirst) {
    view_->popUp(QRect());
    const RecordingSession open = state_->sessions()[1];
    const RecordingSession fifth = state_->sessions()[4];
    state_->setEditingSession(open);
    std::optional<RecordingSession> editingWhenCleared = open;
    auto watch = QObject::connect(state_.get(), &AppState::editingSessionChanged, [&] {
        editingWhenCleared = state_->editingSession();
        // The folder is still there when the editor lets go of it.
        EXPECT_TRUE(std::filesystem::exists(open.folderURL));
    });
    view_->trashRecording(open);
    QObject::disconnect(watch);
    EXPECT_FALSE(editingWhenCleared.has_value());
    EXPECT_FALSE(std::filesystem::exists(open.folderURL));
    ASSERT_EQ(state_->sessions().size(), 4u);
    // The fifth recording moves up into the list.
    EXPECT_EQ(state_->sessions()[3], fifth);
    EXPECT_EQ(recentRows(), 4);

    // Trashing another one leaves the editor alone.
    const RecordingSession other = state_->sessions()[0];
    state_->setEditingSession(state_->sessions()[2]);
    view_->trashRecording(other);
    EXPECT_TRUE(state_->editingSession().has_value());
}

TEST_F(RecorderMenuViewTest, TrashTakesTheFolderByItsBytesNotItsSpelling) {
    // "\xFF" is no UTF-8; text made of its bytes spells it U+FFFD, the other folder's name.
    const auto raw = dir_ / "Videos" / "2026-12-09 14.05.07 \xFF";
    const auto spelled = dir_ / "Videos" / "2026-12-09 14.05.07 \uFFFD";
    for (const auto& folder : {raw, spelled}) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "capture.mov") << "movie";
        std::ofstream(folder / "events.json") << "{}";
    }
    state_->reloadSessions();
    ASSERT_EQ(state_->sessions().size(), 7u);
    view_->trashRecording(RecordingSession{raw});
    EXPECT_FALSE(std::filesystem::exists(raw));
    EXPECT_TRUE(std::filesystem::exists(spelled / "capture.mov"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "data" / "Trash" / "files" / raw.filename()));
    EXPECT_EQ(state_->sessions().size(), 6u);
}

TEST_F(RecorderMenuViewTest, OpeningARecentRecordingOpensTheEditorAndSettingsOpen) {
    view_->popUp(QRect());
    recentRows();
    auto* open = view_->findChild<QPushButton*>("openRecording");
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(state_->editingSession().has_value());
    EXPECT_EQ(*state_->editingSession(), state_->sessions()[0]);
    EXPECT_TRUE(opened_.contains("editor"));
    EXPECT_FALSE(view_->isVisible());

    view_->popUp(QRect());
    recentRows();
    view_->findChild<QWidget*>("openSettings")
        ->metaObject()
        ->invokeMethod(view_->findChild<QWidget*>("openSettings"), "click");
    EXPECT_EQ(settingsOpened_, 1);
}

TEST_F(RecorderMenuViewTest, TheTeleprompterRowTogglesItAndShowsACheckWhileItIsShown) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "DISPLAY is not set; no X server for the panel";
    // In the top right corner, beside the tray window, where the display tests that may
    // run meanwhile look at nothing.
    state_->preferences().setValue("tp.frame", "1580.0,922.0,340.0,150.0");
    view_->popUp(QRect());
    recentRows();
    auto row = [&] { return view_->findChild<QPushButton*>("teleprompterRow"); };
    ASSERT_NE(row(), nullptr);
    EXPECT_EQ(row()->toolTip(),
              "Show a faint, scrollable script overlay that stays out of your recording");
    QStringList texts;
    for (auto* label : row()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Teleprompter"));
    EXPECT_TRUE(texts.contains("Ctrl+Alt+P"));
    EXPECT_EQ(view_->findChild<QLabel*>("teleprompterShown"), nullptr);
    ASSERT_TRUE(view_->isVisible());

    QTest::mouseClick(row(), Qt::LeftButton);
    EXPECT_TRUE(state_->teleprompter().isVisible());
    recentRows();
    EXPECT_NE(view_->findChild<QLabel*>("teleprompterShown"), nullptr);
    EXPECT_TRUE(view_->isVisible()) << "the tray window stays open";
    if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
        QDir().mkpath(folder);
        view_->grab().save(QDir(folder).filePath("menubar-teleprompter-shown.png"));
    }

    // The hot key's toggle changes the same check while the window is open.
    state_->teleprompter().toggle();
    recentRows();
    EXPECT_FALSE(state_->teleprompter().isVisible());
    EXPECT_EQ(view_->findChild<QLabel*>("teleprompterShown"), nullptr);
    QTest::mouseClick(row(), Qt::LeftButton);
    QTest::mouseClick(row(), Qt::LeftButton);
    EXPECT_FALSE(state_->teleprompter().isVisible());
}

// The display has no icon theme; the buttons' symbols are drawn all the same.
TEST_F(RecorderMenuViewTest, StartRecordingAndSettingsShowTheirSymbolsWithoutAnIconTheme) {
    ASSERT_FALSE(QIcon::hasThemeIcon("media-record"));
    view_->popUp(QRect());
    recentRows();
    for (const char* name : {"startRecording", "openSettings"}) {
        auto* button = view_->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        const QImage icon = button->icon().pixmap(16, 16).toImage();
        int inked = 0;
        for (int x = 0; x < icon.width(); ++x)
            for (int y = 0; y < icon.height(); ++y)
                inked += qAlpha(icon.pixel(x, y)) > 0;
        EXPECT_GT(inked, 16) << name;
    }
    view_->close();
}

// Under the start button the reminder of the record shortcut, centred, with its key cap
// on a fill of its own.
TEST_F(RecorderMenuViewTest, TheShortcutHintShowsItsKeyCapCentred) {
    view_->popUp(QRect());
    recentRows();
    auto* hint = view_->findChild<QWidget*>("recordShortcutHint");
    ASSERT_NE(hint, nullptr);
    auto* key = hint->findChild<QLabel*>("keyCap");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->text(), "Ctrl+Alt+R");
    EXPECT_EQ(hint->toolTip(), QString::fromUtf8(RecordShortcutHint::kHelp));
    const QRect shown(hint->mapTo(view_.get(), QPoint()), hint->size());
    EXPECT_NEAR(shown.center().x(), view_->width() / 2.0, 1);
    EXPECT_LE(shown.width(), view_->width() - 28) << "never wrapped nor cut";
    auto* start = view_->findChild<QWidget*>("startRecording");
    EXPECT_GT(shown.top(), start->mapTo(view_.get(), QPoint()).y() + start->height() - 1);

    const QImage shot = view_->grab().toImage();
    const QPoint inCap = key->mapTo(view_.get(), QPoint(1, key->height() / 2));
    const QPoint beside = hint->mapTo(view_.get(), QPoint(0, 0)) - QPoint(3, 0);
    EXPECT_NE(shot.pixel(inCap * shot.devicePixelRatio()),
              shot.pixel(QPoint(beside.x(), inCap.y()) * shot.devicePixelRatio()))
        << "the key cap stands on its own fill";
    view_->close();
}

// The hint's words are drawn in the text colour of the appearance in force, also after a
// switch while the window exists: dark words on light, light words on dark.
TEST_F(RecorderMenuViewTest, TheShortcutHintFollowsALiveAppearanceSwitch) {
    view_->popUp(QRect());
    for (const char* theme : {"dark", "light", "dark"}) {
        SCOPED_TRACE(theme);
        applyAppTheme(theme);
        // The window may rebuild its content on a later turn; the hint is looked up afresh.
        recentRows();
        auto* hint = view_->findChild<QWidget*>("recordShortcutHint");
        ASSERT_NE(hint, nullptr);
        auto* words = hint->findChildren<QLabel*>().first();
        const QImage shot = words->grab().toImage();
        const double background = words->palette().color(QPalette::Window).lightnessF();
        double inked = background;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const double l = shot.pixelColor(x, y).lightnessF();
                if (std::abs(l - background) > std::abs(inked - background))
                    inked = l;
            }
        }
        EXPECT_GT(std::abs(inked - background), 0.3) << "the words stand out from the window";
    }
    view_->close();
}

// A live switch of the appearance draws the whole tray window (controls, recent rows,
// symbols, the shortcut hint) as a start in that appearance does.
TEST_F(RecorderMenuViewTest, ALiveAppearanceSwitchLooksLikeAFreshStart) {
    view_.reset();
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        const testing::AppearancePictures pictures =
            testing::renderFreshAndSwitched(dark, [&](const std::function<void()>& switchNow) {
                std::unique_ptr<RecorderMenuView> view = makeRecorderMenuView(
                    *state_, [] {}, [] {});
                view->popUp(QRect());
                testing::runEventsFor(0.3);
                switchNow();
                testing::runEventsFor(0.3);
                QImage shot = view->grab().toImage();
                view->close();
                return shot;
            });
        if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
            QDir().mkpath(folder);
            pictures.switched.save(
                QDir(folder).filePath(dark ? "tray-switched-dark.png" : "tray-switched-light.png"));
        }
        EXPECT_TRUE(testing::picturesAgree(pictures));
    }
}

// The start button brightens what it draws by 0.06 under the pointer, nothing around its
// rounded corners; a recent row gets a faint rounded background. Neither fades.
TEST_F(RecorderMenuViewTest, HoverBrightensTheStartButtonAndHighlightsARecentRow) {
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        applyAppTheme(theme);
        view_->popUp(QRect());
        recentRows();
        auto* start = view_->findChild<QWidget*>("startRecording");
        auto* row = view_->findChild<QWidget*>("recentRow");
        ASSERT_NE(start, nullptr);
        ASSERT_NE(row, nullptr);
        auto at = [&](QWidget* widget, QPoint point) {
            const QImage shot = view_->grab().toImage();
            return shot.pixelColor(widget->mapTo(view_.get(), point) * shot.devicePixelRatio());
        };
        const QPoint inFill(start->width() - 12, start->height() / 2);
        const QPoint corner(0, 0);
        const QPoint rowEdge(1, row->height() / 2);
        const QColor fill = at(start, inFill), outside = at(start, corner),
                     rowBefore = at(row, rowEdge);

        QEvent enter(QEvent::Enter), leave(QEvent::Leave);
        QApplication::sendEvent(start, &enter);
        QApplication::sendEvent(row, &enter);
        if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
            QDir().mkpath(folder);
            view_->grab().save(
                QDir(folder).filePath(QStringLiteral("menubar-hover-%1.png").arg(theme)));
        }
        QApplication::sendEvent(row, &leave);
        // The red fill lies at 0.9 over the window: its green and blue rise by 0.9 × 0.06 of
        // full, its red is full already.
        const QColor brighter = at(start, inFill);
        EXPECT_NEAR(brighter.red(), fill.red(), 1);
        EXPECT_NEAR(brighter.green(), fill.green() + 0.9 * 0.06 * 255, 1.5);
        EXPECT_NEAR(brighter.blue(), fill.blue() + 0.9 * 0.06 * 255, 1.5);
        EXPECT_EQ(at(start, corner), outside) << "the corners stay as they are";
        QApplication::sendEvent(start, &leave);
        EXPECT_EQ(at(start, inFill), fill);

        QApplication::sendEvent(row, &enter);
        const QColor highlighted = at(row, rowEdge);
        const int towardText = QString(theme) == "dark" ? 1 : -1;
        EXPECT_NEAR(highlighted.lightness() - rowBefore.lightness(), towardText * 0.08 * 255, 6);
        QApplication::sendEvent(row, &leave);
        EXPECT_EQ(at(row, rowEdge), rowBefore) << "cleared at once";
        view_->close();
    }
}

TEST_F(RecorderMenuViewTest, Screenshots) {
    const char* folder = std::getenv("VELLOMARK_SCREENSHOTS");
    for (const char* theme : {"light", "dark"}) {
        applyAppTheme(theme);
        view_->popUp(QRect());
        recentRows();
        QImage shot = view_->grab().toImage();
        EXPECT_EQ(shot.width(), 300);
        const QColor background = shot.pixelColor(4, shot.height() / 2);
        EXPECT_EQ(background.lightness() < 128, QString(theme) == "dark") << theme;
        if (folder) {
            QDir().mkpath(folder);
            shot.save(QDir(folder).filePath(QStringLiteral("menubar-%1.png").arg(theme)));
        }
        view_->close();
    }
}

}  // namespace
}  // namespace vm
