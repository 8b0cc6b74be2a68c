#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "support/event_loop.h"
#include "support/widget_app.h"
#include "ui/kit/continuous_slider.h"

namespace vm {
namespace {

// A wheel turned over an inspector slider is left to the column that holds it (Qt hands an
// ignored wheel on to the parents) unless the slider has the focus; with the focus each
// notch is one interaction of its own.
TEST(ContinuousSliderTest, TheWheelIsTheColumnsUnlessTheSliderHasTheFocus) {
    ASSERT_TRUE(testing::ensureWidgetApplication());
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    auto* elsewhere = new QLineEdit;
    layout->addWidget(elsewhere);
    auto* slider = new ContinuousSlider(0, 1);
    layout->addWidget(slider);
    column.show();
    testing::runEventsFor(0.05);
    slider->showValue(0.5);
    elsewhere->setFocus();
    ASSERT_TRUE(testing::runEventsUntil([&] { return elsewhere->hasFocus(); }));
    int interactions = 0;
    QObject::connect(slider, &ContinuousSlider::interactionEnded, [&] { ++interactions; });

    const auto turn = [&](int notches) {
        const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
        QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        return wheel.isAccepted();
    };
    EXPECT_FALSE(turn(1));
    EXPECT_DOUBLE_EQ(slider->realValue(), 0.5);
    EXPECT_EQ(interactions, 0);

    slider->setFocus();
    ASSERT_TRUE(testing::runEventsUntil([&] { return slider->hasFocus(); }));
    EXPECT_TRUE(turn(-2));
    EXPECT_NEAR(slider->realValue(), 0.52, 1e-9);
    EXPECT_EQ(interactions, 1);
}

}  // namespace
}  // namespace vm
