#include <gtest/gtest.h>

#include <QDir>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "support/event_loop.h"
#include "support/widget_app.h"
#include "ui/editor/stage/editor_stage_splitter.h"
#include "ui/editor/stage/fullscreen_chrome_state.h"
#include "ui/editor/stage/fullscreen_player.h"
#include "ui/kit/player_view.h"

namespace vm {
namespace {

using testing::ensureWidgetApplication;
using testing::runEventsFor;
using testing::runEventsUntil;
using Phase = FullscreenPlayerPresenter::Phase;

class FullscreenPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!ensureWidgetApplication()) {
            GTEST_SKIP() << "another test made a non-widget application in this process";
        }
        player_ = std::make_unique<media::Player>();
        editor_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(editor_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        stage_ = new PlayerView(player_.get());
        layout->addWidget(stage_);
        editor_->setGeometry(100, 80, 640, 360);
        QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
        frame.fill(QColor(20, 120, 200));
        stage_->setFrame(frame);
        editor_->show();
        presenter_ = std::make_unique<FullscreenPlayerPresenter>();
        presenter_->setStageView(stage_);
    }
    void TearDown() override { presenter_.reset(); }

    std::unique_ptr<media::Player> player_;
    std::unique_ptr<QWidget> editor_;
    PlayerView* stage_ = nullptr;
    std::unique_ptr<FullscreenPlayerPresenter> presenter_;
};

TEST_F(FullscreenPlayerTest, StartsOverTheStageVideoThenFillsTheScreenAndLeaves) {
    ASSERT_TRUE(runEventsUntil([&] { return stage_->videoFrameOnScreen().has_value(); }));
    QRect video = *stage_->videoFrameOnScreen();
    EXPECT_EQ(video.size(), QSize(640, 360));
    presenter_->enter();
    ASSERT_TRUE(presenter_->isActive());
    ASSERT_NE(presenter_->window(), nullptr);
    EXPECT_EQ(presenter_->window()->geometry(), video);
    EXPECT_EQ(presenter_->window()->windowTitle(), "Full-Screen Preview");
    ASSERT_TRUE(runEventsUntil([&] { return presenter_->phase() == Phase::fullScreen; }));
    EXPECT_TRUE(presenter_->window()->isFullScreen());

    presenter_->enter();  // a second entry only brings the window forward
    EXPECT_EQ(presenter_->phase(), Phase::fullScreen);

    presenter_->exit();
    ASSERT_TRUE(runEventsUntil([&] { return !presenter_->isActive(); }));
    EXPECT_EQ(presenter_->phase(), Phase::idle);
    EXPECT_EQ(presenter_->window(), nullptr);
    EXPECT_TRUE(presenter_->chrome().controlsVisible());
}

TEST_F(FullscreenPlayerTest, AnExitWhileEnteringLeavesOnceFullScreenIsReached) {
    presenter_->enter();
    EXPECT_EQ(presenter_->phase(), Phase::entering);
    presenter_->exit();
    EXPECT_TRUE(presenter_->isActive());
    ASSERT_TRUE(runEventsUntil([&] { return !presenter_->isActive(); }));
    EXPECT_EQ(presenter_->window(), nullptr);
}

TEST_F(FullscreenPlayerTest, ACollapsedStageStartsCentredOnTheScreen) {
    editor_->resize(30, 20);
    ASSERT_TRUE(runEventsUntil([&] { return stage_->size() == QSize(30, 20); }));
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QRect start = presenter_->startFrame();
    EXPECT_EQ(start.width(), static_cast<int>(std::min(0.8 * area.width(), 960.0)));
    EXPECT_EQ(start.height(), static_cast<int>(std::min(0.8 * area.height(), 540.0)));
    EXPECT_LE(std::abs(start.center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(start.center().y() - area.center().y()), 1);
}

TEST_F(FullscreenPlayerTest, TeardownFromTheEditorClosesAtOnce) {
    presenter_->enter();
    ASSERT_TRUE(runEventsUntil([&] { return presenter_->phase() == Phase::fullScreen; }));
    presenter_->teardown(false);
    EXPECT_FALSE(presenter_->isActive());
    EXPECT_EQ(presenter_->window(), nullptr);
}

TEST_F(FullscreenPlayerTest, TheBarHidesAfterIdleTimeButNotUnderThePointer) {
    FullscreenChromeState& chrome = presenter_->chrome();
    auto start = std::chrono::steady_clock::now();
    chrome.noteActivity();
    ASSERT_TRUE(runEventsUntil([&] { return !chrome.controlsVisible(); }, 20));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.4);
    chrome.pointerOverControls = true;
    chrome.noteActivity();
    EXPECT_TRUE(chrome.controlsVisible());
    runEventsFor(3.2);
    EXPECT_TRUE(chrome.controlsVisible());
    chrome.stop();
    EXPECT_FALSE(chrome.pointerOverControls);
}

// Under the bar lies its shadow, 6 points down; it fades out with the bar.
TEST_F(FullscreenPlayerTest, TheBarCastsAShadowThatFadesWithIt) {
    FullscreenChromeState chrome;
    FullscreenPlayerView view(player_.get(), &chrome);
    view.resize(1280, 720);
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(230, 230, 230));
    view.playerView()->setFrame(frame);
    view.show();
    runEventsFor(0.05);
    const QRect bar = view.controlBar()->geometry();
    auto lightness = [&](QPoint at) {
        const QImage shot = view.grab().toImage();
        return shot.pixelColor(at * shot.devicePixelRatio()).lightness();
    };
    const QPoint away(40, 40), below(bar.center().x(), bar.bottom() + 4),
        above(bar.center().x(), bar.top() - 8);
    const int open = lightness(away);
    EXPECT_LT(lightness(below), open - 20) << "the shadow shows under the bar";
    EXPECT_GT(lightness(above), lightness(below) + 10) << "and falls downwards";
    if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
        QDir().mkpath(folder);
        view.grab().save(QDir(folder).filePath("fullscreen-bar.png"));
    }

    chrome.noteActivity();
    ASSERT_TRUE(runEventsUntil([&] { return !chrome.controlsVisible(); }, 20));
    runEventsUntil([&] { return std::abs(lightness(below) - open) <= 1; }, 20);
    EXPECT_NEAR(lightness(below), open, 1) << "gone with the bar";
    chrome.stop();
}

TEST(EditorStageSplitterTest, OneDragBeginsAndEndsOnceAndDoubleClickResets) {
    if (!ensureWidgetApplication()) {
        GTEST_SKIP() << "another test made a non-widget application in this process";
    }
    EditorStageSplitter splitter;
    splitter.resize(300, EditorStageSplitter::kHeight);
    splitter.show();
    int began = 0, ended = 0, resets = 0;
    std::vector<double> moves;
    QObject::connect(&splitter, &EditorStageSplitter::dragBegan, [&] { ++began; });
    QObject::connect(&splitter, &EditorStageSplitter::dragged,
                     [&](double d) { moves.push_back(d); });
    QObject::connect(&splitter, &EditorStageSplitter::dragEnded, [&] { ++ended; });
    QObject::connect(&splitter, &EditorStageSplitter::resetRequested, [&] { ++resets; });
    auto send = [&](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, splitter.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&splitter, &event);
    };
    send(QEvent::MouseButtonPress, {150, 8});
    send(QEvent::MouseMove, {170, 8});  // sideways only: no drag yet
    send(QEvent::MouseMove, {150, 38});
    send(QEvent::MouseMove, {152, -12});
    EXPECT_TRUE(splitter.isDragging());
    EXPECT_EQ(splitter.cursor().shape(), Qt::SizeVerCursor);
    send(QEvent::MouseButtonRelease, {152, -12});
    EXPECT_EQ(began, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(moves, (std::vector<double>{30, -20}));
    EXPECT_NE(splitter.cursor().shape(), Qt::SizeVerCursor);
    send(QEvent::MouseButtonDblClick, {150, 8});
    EXPECT_EQ(resets, 1);
}

}  // namespace
}  // namespace vm
