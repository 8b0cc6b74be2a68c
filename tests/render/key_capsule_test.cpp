#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <cmath>

#include "render/fonts.h"
#include "render/key_capsule.h"

namespace vm {
namespace {

TEST(Fonts, TheInstalledFaceIsUsed) {
    EXPECT_EQ(resolvedComposerFamily(), "Inter")
        << "fonts-inter is one of the packages the build installs";
    const QFontMetricsF small(composerFont(13, FontWeight::medium), &textMeasureDevice());
    const QFontMetricsF large(composerFont(26, FontWeight::medium), &textMeasureDevice());
    EXPECT_NEAR(large.height() / small.height(), 2.0, 0.1) << "sizes are pixels, fractions kept";
}

TEST(KeyCapsule, SizeFollowsTheTextAndThePadding) {
    struct Case {
        std::string text;
        double u;
    };
    for (const Case& c : {Case{"⌘C", 1}, Case{"a", 1}, Case{"Return", 4.0 / 3.0}, Case{"", 1}}) {
        SCOPED_TRACE(c.text);
        const auto capsule = makeKeyCapsule(c.text, c.u);
        ASSERT_TRUE(capsule);
        const QFontMetricsF metrics(composerFont(26 * c.u, FontWeight::medium),
                                    &textMeasureDevice());
        EXPECT_EQ(capsule->image.width(),
                  static_cast<int>(std::ceil(
                      32 * c.u + metrics.horizontalAdvance(QString::fromStdString(c.text)))));
        EXPECT_EQ(capsule->image.height(),
                  static_cast<int>(std::ceil(20 * c.u + metrics.ascent() + metrics.descent())));
    }
    EXPECT_EQ(makeKeyCapsule("a", 1)->image.height(), makeKeyCapsule("A", 1)->image.height())
        << "a row of capsules lines up";
    EXPECT_FALSE(makeKeyCapsule("", 0));
}

TEST(KeyCapsule, DarkPillWithWhiteText) {
    const auto capsule = makeKeyCapsule("W", 1);
    ASSERT_TRUE(capsule);
    const QImage& image = capsule->image;
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded corner";
    // Inside the padding, away from the rim: the fill at opacity 0.9, premultiplied.
    const QRgb fill = image.pixel(6, image.height() / 2);
    EXPECT_NEAR(qAlpha(fill), 230, 2);
    EXPECT_NEAR(qRed(fill), 0.09 * 0.9 * 255, 2);
    EXPECT_NEAR(qBlue(fill), 0.11 * 0.9 * 255, 2);
    int brightest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 16; x < image.width() - 16; ++x)
            brightest = std::max(brightest, qGreen(image.pixel(x, y)));
    EXPECT_GT(brightest, 240) << "the letter is drawn in white";
}

}  // namespace
}  // namespace vm
