#include <gtest/gtest.h>

#include <vector>

#include "render/keystroke_row.h"

namespace vm {
namespace {

TEST(Keystrokes, OpacityOverTheCapsuleLifetime) {
    struct Case {
        double age;
        double opacity;
    };
    for (const Case& c :
         {Case{0, 1}, Case{1.0, 1}, Case{1.2, 0.5}, Case{1.3, 0.25}, Case{1.4, 0}, Case{2, 0}}) {
        SCOPED_TRACE(testing::Message() << "age " << c.age);
        EXPECT_NEAR(keystrokeOpacity(c.age), c.opacity, 1e-9);
    }
}

TEST(Keystrokes, VisibleAreTheNewestSixWithinTheirLifetime) {
    struct Case {
        std::vector<double> times;
        double t;
        std::vector<size_t> visible;
    };
    const Case cases[] = {
        {{1.0}, 2.4, {0}},  // exactly 1.4 s old: still shown, at opacity 0
        {{1.0}, 2.41, {}},  // gone
        {{3.0}, 2.9, {}},   // not yet typed
        {{0.0, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6},
         1.6,
         {2, 3, 4, 5, 6, 7}},  // seven in range: newest six
        {{0.0, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6}, 2.55, {3, 4, 5, 6, 7}},  // older ones drop out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t " << c.t);
        EXPECT_EQ(visibleKeystrokes(c.times, c.t), c.visible);
    }
}

TEST(Keystrokes, CapsuleSizeAndRadius) {
    struct Case {
        double textW, textH, u;
        int width, height;
        double radius;
    };
    const Case cases[] = {
        {40.2, 18.3, 1, 73, 39, 10.92},  // radius 0.28 × height below 14
        {100, 30, 4.0 / 3.0, 143, 57, 0.28 * 57},
        {300, 50, 1, 332, 70, 14},  // radius capped at 14 u
        {0, 0, 1, 32, 20, 5.6},     // an empty text: padding only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.textW << " x " << c.textH);
        const CapsuleSize size = capsuleSize(c.textW, c.textH, c.u);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        EXPECT_NEAR(size.radius, c.radius, 1e-9);
        EXPECT_TRUE(size.valid());
    }
    EXPECT_FALSE(capsuleSize(0, 0, 0).valid());
}

TEST(Keystrokes, RowIsCentredOnTheCanvasNearItsBottom) {
    const std::vector<int> widths{60, 100, 40};
    const CapsuleRow row = capsuleRow(widths, 1920, 1080, 1);
    // 200 of capsules and two gaps of 8: 216 wide, starting at (1920 − 216) / 2.
    EXPECT_EQ(row.lefts, (std::vector<double>{852, 920, 1028}));
    EXPECT_DOUBLE_EQ(row.bottom, 64.8);
}

}  // namespace
}  // namespace vm
