// The teleprompter's script over the brightest window there is: white text on white shows
// only its shadow, which must be there, dark enough to read the text by, and fall
// downwards.
#include "ui/teleprompter/teleprompter_text_view.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include <algorithm>

#include "support/event_loop.h"
#include "support/widget_app.h"

namespace vm {
namespace {

TEST(TeleprompterTextView, TheScriptCastsADarkShadowDownwards) {
    ASSERT_TRUE(testing::ensureWidgetApplication());
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new TeleprompterTextView(&window);
    layout->addWidget(text);
    window.resize(400, 120);
    text->setInputs(QStringLiteral("HHHH"), 40, false, false, 42);
    window.show();
    testing::runEventsFor(0.05);
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);

    // The darkest pixel, and the darkness just above and just below the letters' stems.
    int darkest = 255;
    int top = shot.height(), bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const int gray = qGray(shot.pixel(x, y));
            darkest = std::min(darkest, gray);
            if (gray < 200) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_LT(darkest, 255) << "no shadow at all";
    EXPECT_LT(darkest, 255 * 0.7) << "the shadow is too faint to read white text by";
    ASSERT_LT(top, bottom);
    auto rowDarkness = [&](int y) {
        double sum = 0;
        for (int x = 0; x < shot.width(); ++x)
            sum += 255 - qGray(shot.pixel(x, y));
        return sum;
    };
    EXPECT_GT(rowDarkness(bottom), rowDarkness(top)) << "the shadow falls downwards";
}

}  // namespace
}  // namespace vm
