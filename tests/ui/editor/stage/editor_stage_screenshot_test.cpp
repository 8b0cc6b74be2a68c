// Renders the editor's stage column and the full-screen preview with a recording made at
// test time, light and dark, checks the pixels that matter and writes the pictures to
// $VELLOMARK_SCREENSHOTS (when set) for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QScreen>
#include <QStyleFactory>

#include <cstdlib>
#include <memory>

#include "fixtures/preview_fixture.h"
#include "fixtures/temp_dir.h"
#include "support/event_loop.h"
#include "support/widget_app.h"
#include "ui/editor/stage/editor_stage_column.h"
#include "ui/editor/stage/fullscreen_player.h"
#include "ui/editor/stage/preview_stage.h"
#include "ui/editor/stage/transport_row.h"
#include "ui/kit/editor_colors.h"
#include "ui/kit/player_view.h"

namespace vm {
namespace {

using testing::ensureWidgetApplication;
using testing::runEventsUntil;

void save(const QImage& shot, const QString& name) {
    if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
        QDir().mkpath(folder);
        shot.save(QDir(folder).filePath(name));
    }
}

class EditorStageScreenshotTest : public ::testing::TestWithParam<bool> {
  protected:
    static void SetUpTestSuite() {
        if (!ensureWidgetApplication()) {
            return;
        }
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        dir_ = new vm::testing::TempDir;
        vm::testing::RecordingSpec spec;
        spec.capture.width = 1440;
        spec.capture.height = 900;
        spec.capture.duration = 3;
        ASSERT_TRUE(vm::testing::makeRecordingFolder(dir_->path(), spec));
        KeptRange all;
        all.end = spec.capture.duration;
        auto preview = vm::testing::makePreview(dir_->path(), spec, {all}, 1600);
        ASSERT_TRUE(preview) << preview.error().message;
        item_ = preview->item;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!item_) {
            FAIL() << "the suite's recording was not made (its set-up says why)";
        }
        player_ = std::make_unique<media::Player>();
        player_->replaceCurrentItem(item_);
    }

    static vm::testing::TempDir* dir_;
    static std::shared_ptr<const media::PlayerItem> item_;
    std::unique_ptr<media::Player> player_;
};
vm::testing::TempDir* EditorStageScreenshotTest::dir_ = nullptr;
std::shared_ptr<const media::PlayerItem> EditorStageScreenshotTest::item_;

TEST_P(EditorStageScreenshotTest, StageColumnShowsThePreviewTransportAndSplitter) {
    bool dark = GetParam();
    EditorStageColumn column(player_.get());
    column.setPalette(appearancePalette(dark));
    column.setAutoFillBackground(true);
    column.resize(1000, 760);
    column.show();
    bool seeked = false;
    player_->seek(1.5, 0, 0, [&](bool done) { seeked = done; });
    ASSERT_TRUE(
        runEventsUntil([&] { return seeked && !column.stage()->playerView()->frame().isNull(); }));
    column.transport()->setState({false, player_->currentTime(), player_->duration(), true, true});
    column.setOutputDuration(player_->duration());
    runEventsUntil([] { return false; }, 0.3);

    const EditorStageLayout& layout = column.layout();
    EXPECT_EQ(layout.playerHeight + layout.tracksViewportHeight, 760 - 36 - 54);
    QImage shot = column.grab().toImage();
    save(shot, dark ? "editor-stage-dark.png" : "editor-stage-light.png");
    // Beside the preview lies the editor's surface colour.
    QColor surface = editorSurface(dark);
    QColor corner = shot.pixelColor(4, 4);
    EXPECT_NEAR(corner.redF(), surface.redF(), 0.02);
    // Inside the preview, the video's frame: not the surface.
    QRect video = column.stage()->playerView()->videoRect().translated(column.stage()->pos());
    QColor inside = shot.pixelColor(video.center());
    EXPECT_GT(std::abs(inside.lightnessF() - surface.lightnessF()), 0.05);
}

TEST_P(EditorStageScreenshotTest, FullscreenPreviewShowsTheVideoAndItsBar) {
    bool dark = GetParam();
    QWidget editor;
    editor.setPalette(appearancePalette(dark));
    auto* stage = new PlayerView(player_.get(), &editor);
    editor.resize(800, 500);
    stage->setGeometry(editor.rect());
    editor.show();
    FullscreenPlayerPresenter presenter;
    presenter.setStageView(stage);
    presenter.setState({false, 1.0, player_->duration(), true, true});
    presenter.enter();
    ASSERT_TRUE(runEventsUntil([&] {
        return presenter.phase() == FullscreenPlayerPresenter::Phase::fullScreen &&
               !presenter.window()->view()->playerView()->frame().isNull();
    }));
    runEventsUntil([] { return false; }, 0.4);
    QImage shot = presenter.window()->grab().toImage();
    save(shot, dark ? "fullscreen-dark.png" : "fullscreen-light.png");
    QWidget* bar = presenter.window()->view()->controlBar();
    EXPECT_LE(bar->width(), 760);
    EXPECT_EQ(presenter.window()->height() - bar->geometry().bottom() - 1, 32);
    EXPECT_EQ(presenter.window()->geometry(), presenter.window()->screen()->geometry());
    QRect video = presenter.window()->view()->playerView()->videoRect();
    if (video.top() > 0) {
        EXPECT_EQ(shot.pixelColor(shot.width() / 2, 1), QColor(Qt::black));
    }
    if (video.left() > 0) {
        EXPECT_EQ(shot.pixelColor(1, shot.height() / 2), QColor(Qt::black));
    }
    presenter.teardown(false);
}

INSTANTIATE_TEST_SUITE_P(Appearance, EditorStageScreenshotTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace vm
