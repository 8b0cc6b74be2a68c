#include "ui/editor/stage/transport_row.h"

#include <gtest/gtest.h>

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <utility>
#include <vector>

#include "support/event_loop.h"
#include "support/widget_app.h"

namespace vm {
namespace {

// A click on the scrubber's track seeks there (tolerantly while pressed, precisely on
// release), in the editor and in full screen alike.
TEST(TransportRowTest, AClickOnTheScrubbersTrackSeeksThere) {
    ASSERT_TRUE(testing::ensureWidgetApplication());
    for (TransportRow::Look look : {TransportRow::Look::editor, TransportRow::Look::fullscreen}) {
        SCOPED_TRACE(look == TransportRow::Look::editor ? "editor" : "full screen");
        TransportRow row(look);
        row.resize(600, 40);
        TransportState state;
        state.outputDuration = 20;
        row.setState(state);
        row.show();
        testing::runEventsFor(0.05);
        std::vector<std::pair<double, bool>> seeks;
        QObject::connect(&row, &TransportRow::seekRequested,
                         [&](double time, bool precise) { seeks.emplace_back(time, precise); });
        QObject::connect(&row, &TransportRow::seekRequested, [&](double time, bool) {
            TransportState moved = row.state();
            moved.currentTime = time;
            row.setState(moved);
        });

        auto* scrubber = row.findChild<QSlider*>("scrubber");
        ASSERT_NE(scrubber, nullptr);
        QStyleOptionSlider option;
        option.initFrom(scrubber);
        option.orientation = Qt::Horizontal;
        option.minimum = scrubber->minimum();
        option.maximum = scrubber->maximum();
        const QRect groove = scrubber->style()->subControlRect(QStyle::CC_Slider, &option,
                                                               QStyle::SC_SliderGroove, scrubber);
        const QPoint at(groove.left() + groove.width() * 3 / 4, scrubber->height() / 2);
        QTest::mouseClick(scrubber, Qt::LeftButton, Qt::NoModifier, at);
        testing::runEventsUntil([&] { return !seeks.empty() && seeks.back().second; });

        ASSERT_FALSE(seeks.empty());
        EXPECT_NEAR(seeks.front().first, 15, 1.0);
        EXPECT_TRUE(seeks.back().second);
        EXPECT_NEAR(seeks.back().first, seeks.front().first, 1e-9);
    }
}

}  // namespace
}  // namespace vm
