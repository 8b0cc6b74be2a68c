#include "app/editor_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QSettings>
#include <QThreadPool>

#include "app/app_state.h"
#include "app_test_support.h"
#include "editor/main_thread.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "support/environment_override.h"
#include "support/event_loop.h"
#include "ui/editor/editor_view.h"
#include "ui/kit/app_theme.h"

namespace vm {
namespace {

class EditorWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureAppTestApplication();
        testing::useTestSettings(dir_.path());
        state_ = std::make_unique<AppState>(testing::testAppOptions(dir_.path()));
    }
    // The editor's preview build runs on the global pool; the process must not end (and the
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
