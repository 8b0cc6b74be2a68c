#include <gtest/gtest.h>

#include <QEvent>
#include <QTest>

#include <limits>
#include <optional>

#include "support/event_loop.h"
#include "support/widget_app.h"
#include "ui/editor/editor_top_bar.h"
#include "ui/editor/stage/editor_stage_layout.h"

namespace vm {
namespace {

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(int& count) : count_(count) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count_;
        return false;
    }

  private:
    int& count_;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(EditorStageLayout, DividesTheColumnBetweenPreviewAndTracks) {
    struct Case {
        const char* name;
        double height;
        double content;
        std::optional<double> fit;
        double share;
        double player;
        double tracks;
    };
    const Case cases[] = {
        {"lower than the fixed rows", 50, 390, std::nullopt, 0.52, 0, 0},
        {"stage space below the smallest preview", 150, 390, std::nullopt, 0.52, 96, 0},
        {"default share", 800, 390, std::nullopt, 0.52, 416, 330},
        {"viewport bounded by the fit", 800, 200, 200, 0.52, 546, 200},
        {"short content keeps its whole height", 800, 60, std::nullopt, 0.52, 686, 60},
        {"nothing measured", 800, 0, std::nullopt, 0.52, 746, 0},
        {"share clamped high", 800, 390, std::nullopt, 0.99, 626, 120},
        {"share clamped low", 800, 390, std::nullopt, 0.01, 356, 390},
        {"fit above content uses content", 800, 390, 500, 0.52, 416, 330},
        {"fit narrower than content", 800, 390, 300, 0.52, 446, 300},
        {"non-finite share is the default", 800, 390, std::nullopt, kNaN, 416, 330},
        {"non-finite height", kInf, 390, std::nullopt, 0.52, 0, 0},
        {"negative content", 800, -5, std::nullopt, 0.52, 746, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorStageLayout layout(c.height, c.content, c.fit, c.share);
        EXPECT_EQ(layout.playerHeight, c.player);
        EXPECT_EQ(layout.tracksViewportHeight, c.tracks);
    }
}

TEST(EditorStageLayout, SplitterDragsGiveSharesAndKeepTheShareAtABound) {
    struct Case {
        const char* name;
        double share;
        double start;
        double translation;
        double startShare;
        double expected;
    };
    const Case cases[] = {
        {"down enlarges", 0.52, 416, 100, 0.52, 516.0 / 800},
        {"up shrinks", 0.52, 416, -60, 0.52, 356.0 / 800},
        {"past the top bound", 0.52, 416, 1000, 0.52, 626.0 / 800},
        {"pressing on the top bound keeps the share", 0.8, 626, 50, 0.8, 0.8},
        {"pressing on the bottom bound keeps the share", 0.2, 356, -100, 0.2, 0.2},
        {"a bound the share no longer gives", 0.52, 626, 50, 0.52, 626.0 / 800},
        {"non-finite start share", 0.52, 416, 0, kNaN, 0.52},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorStageLayout layout(800, 390, std::nullopt, c.share);
        EXPECT_DOUBLE_EQ(layout.floorFractionDragging(c.start, c.translation, c.startShare),
                         c.expected);
    }
    EditorStageLayout layout(800, 390, std::nullopt, 0.6);
    EXPECT_DOUBLE_EQ(layout.floorFractionForPlayerHeight(416), 0.52);
    EXPECT_DOUBLE_EQ(layout.floorFractionForPlayerHeight(kNaN), 0.6);
    EXPECT_DOUBLE_EQ(layout.floorFractionForPlayerHeight(-10), 0.2);
    EXPECT_DOUBLE_EQ(EditorStageLayout(1, 390, std::nullopt, 0.6).floorFractionForPlayerHeight(416),
                     0.6);
}

TEST(EditorStageLayout, TheFitNarrowsOnlyWhenTheStackShrinksByMoreThanEightPoints) {
    StageFit fit{300};
    EXPECT_EQ(fit.narrowedTo(400), fit);
    EXPECT_EQ(fit.narrowedTo(295), fit);
    EXPECT_EQ(fit.narrowedTo(280), StageFit{280});
    EXPECT_EQ(StageFit{}.narrowedTo(10), StageFit{});
}

TEST(RecordButtonText, ElapsedTimeInWholeMinutesAndSeconds) {
    struct Case {
        double elapsed;
        const char* expected;
    };
    const Case cases[] = {
        {0.4, "00:00"},
        {59.9, "00:59"},
        {3907, "65:07"},
        {-30, "00:00"},
    };
    Date start{1000};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(RecordButton::elapsedText(start, Date{1000 + c.elapsed}), c.expected);
    }
}

// While the engine prepares or stops, the button is a spinner that keeps turning and takes
// no clicks.
TEST(RecordButtonSpinner, TurnsWhilePreparingOrStoppingAndTakesNoClicks) {
    ASSERT_TRUE(testing::ensureWidgetApplication());
    for (RecordButton::State state :
         {RecordButton::State::preparing, RecordButton::State::stopping}) {
        SCOPED_TRACE(static_cast<int>(state));
        RecordButton button;
        button.setState(state);
        button.adjustSize();
        button.show();
        testing::runEventsFor(0.05);
        int paints = 0;
        PaintCounter counter(paints);
        button.installEventFilter(&counter);
        EXPECT_TRUE(testing::runEventsUntil([&] { return paints >= 3; }))
            << "the arc turns by itself";
        int requests = 0;
        QObject::connect(&button, &RecordButton::startRequested, [&] { ++requests; });
        QObject::connect(&button, &RecordButton::stopRequested, [&] { ++requests; });
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        EXPECT_EQ(requests, 0);

        // Recording shows the time, which changes once a second: no spinning repaints.
        button.setState(RecordButton::State::recording, Date::now());
        testing::runEventsFor(0.05);
        paints = 0;
        testing::runEventsFor(0.3);
        EXPECT_LE(paints, 1);
    }
}

}  // namespace
}  // namespace vm
