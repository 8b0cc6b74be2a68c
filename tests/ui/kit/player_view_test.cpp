#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "ui/kit/player_view.h"

#include "support/widget_app.h"

namespace vm {
namespace {

using testing::ensureWidgetApplication;

TEST(PlayerViewTest, FitsTheNewestFrameWithItsAspectOnBlack) {
    if (!ensureWidgetApplication()) {
        GTEST_SKIP() << "another test made a non-widget application in this process";
    }
    struct Case {
        const char* name;
        QSize frame;
        QSize view;
        QRect expected;
    };
    const Case cases[] = {
        {"wide frame in a square", {160, 90}, {400, 400}, {0, 87, 400, 225}},
        {"tall frame in a wide view", {100, 200}, {400, 100}, {175, 0, 50, 100}},
        {"same aspect fills", {320, 200}, {640, 400}, {0, 0, 640, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerView view(nullptr);
        view.resize(c.view);
        QImage frame(c.frame, QImage::Format_ARGB32_Premultiplied);
        frame.fill(QColor(200, 30, 40));
        view.setFrame(frame);
        EXPECT_EQ(view.videoRect(), c.expected);
        QImage shot = view.grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(c.expected.center())), QColor(200, 30, 40));
        if (c.expected.top() > 0) {
            EXPECT_EQ(QColor(shot.pixel(c.view.width() / 2, 0)), QColor(Qt::black));
        }
        if (c.expected.left() > 0) {
            EXPECT_EQ(QColor(shot.pixel(0, c.view.height() / 2)), QColor(Qt::black));
        }
    }
}

TEST(PlayerViewTest, ANullFrameClearsTheView) {
    if (!ensureWidgetApplication()) {
        GTEST_SKIP() << "another test made a non-widget application in this process";
    }
    PlayerView view(nullptr);
    view.resize(64, 64);
    QImage frame(32, 32, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    view.setFrame(frame);
    view.setFrame({});
    EXPECT_EQ(view.videoRect(), view.rect());
    EXPECT_EQ(QColor(view.grab().toImage().pixel(32, 32)), QColor(Qt::black));
}

}  // namespace
}  // namespace vm
