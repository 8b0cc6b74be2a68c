#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "support/event_loop.h"
#include "ui/kit/inspector_blocks.h"
#include "widget_app.h"

namespace vm {
namespace {

// A wheel turned over an inspector slider scrolls the column unless the slider has the
// focus; with the focus each notch is one interaction of its own.
TEST(ContinuousSliderTest, TheWheelScrollsTheColumnUnlessTheSliderHasTheFocus) {
    ASSERT_TRUE(testing::ensureWidgetApplication());
    QScrollArea column;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* slider = new ContinuousSlider(0, 1);
    layout->addWidget(slider);
    layout->addSpacing(2000);
    column.setWidget(content);
    column.resize(300, 400);
    column.show();
    testing::runEventsFor(0.05);
    slider->showValue(0.5);
    int interactions = 0;
    QObject::connect(slider, &ContinuousSlider::interactionEnded, [&] { ++interactions; });

    const auto turn = [&](int notches) {
        const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
        QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        testing::runEventsFor(0.02);
    };
    turn(1);
    EXPECT_DOUBLE_EQ(slider->realValue(), 0.5);
    EXPECT_GT(column.verticalScrollBar()->value(), 0);
    EXPECT_EQ(interactions, 0);

    column.verticalScrollBar()->setValue(0);
    slider->setFocus();
    ASSERT_TRUE(testing::runEventsUntil([&] { return slider->hasFocus(); }));
    turn(-2);
    EXPECT_NEAR(slider->realValue(), 0.52, 1e-9);
    EXPECT_EQ(column.verticalScrollBar()->value(), 0);
    EXPECT_EQ(interactions, 1);
}

}  // namespace
}  // namespace vm
