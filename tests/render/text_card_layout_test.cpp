#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/text_card_layout.h"

namespace vm {
namespace {

TextSegment segment(TextStyle style, double start = 0, double end = 10) {
    TextSegment s;
    s.id = Uuid::random();
    s.start = start;
    s.end = end;
    s.text = "Hello";
    s.style = style;
    return s;
}

TEST(TextCardTiming, IntroAndOutroLengthsPerAnimation) {
    struct Case {
        TextAnimation animation;
        double duration;
        int characters;
        double intro;
        double outro;
    };
    using A = TextAnimation;
    for (const Case& c : std::vector<Case>{
             {A::none, 10, 5, 0, 0},
             {A::fade, 1, 5, 0.4, 0.25},
             {A::fade, 10, 5, 0.4, 0.25},
             {A::pop, 10, 5, 0.5, 0.25},
             {A::wipe, 10, 5, 0.7, 0.25},
             {A::blur, 10, 5, 0.7, 0.25},
             {A::tumble, 10, 5, 0.7, 0.25},
             {A::breathe, 10, 5, 0.9, 0.25},
             {A::drift, 10, 5, 1.2, 0.25},
             {A::drift, 0.5, 5, 0.3, 0.15},
             {A::rise, 10, 5, 0.6, 0.25},
             {A::pan, 10, 5, 0.6, 0.25},
             {A::baseline, 10, 5, 0.6, 0.25},
             {A::typewriter, 10, 20, 0.9, 0.25},
             {A::typewriter, 10, 100, 3, 0.25},
             {A::typewriter, 10, 5, 0.4, 0.25},
             {A::typewriter, 2, 100, 1.2, 0.25},
             {A::none, 0.2, 5, 0, 0},
             {A::fade, 0, 5, 0, 0},
         }) {
        SCOPED_TRACE(testing::Message() << label(c.animation) << " over " << c.duration << " s, "
                                        << c.characters << " characters");
        const TextTiming timing = textTiming(c.animation, c.duration, c.characters);
        EXPECT_NEAR(timing.intro, c.intro, 1e-12);
        EXPECT_NEAR(timing.outro, c.outro, 1e-12);
    }
}

TEST(TextCardTiming, FramesAtTheIntroAndOutroBoundaries) {
    struct Case {
        std::optional<TextAnimation> animation;
        double start, end, t;
        double alpha;
        double typed;
    };
    using A = TextAnimation;
    for (const Case& c : std::vector<Case>{
             // Absent animation fades: 0 at the start, 0.5 halfway through the 0.4 s intro.
             {std::nullopt, 2, 3, 2, 0, 1},
             {std::nullopt, 2, 3, 2.2, 0.5, 1},
             {std::nullopt, 2, 3, 2.4, 1, 1},
             // The outro of a 1 s segment is 0.25 s: half-faded 0.125 s before the end.
             {A::fade, 2, 3, 2.875, 0.5, 1},
             {A::fade, 2, 3, 2.75, 1, 1},
             {A::fade, 2, 3, 3, 0, 1},
             {A::none, 2, 3, 2, 1, 1},
             {A::none, 2, 3, 3, 1, 1},
             // A 20-character typewriter over 10 s: 0.9 s intro, characters linearly.
             {A::typewriter, 0, 10, 0.45, 1, 0.5},
             {A::typewriter, 0, 10, 0.09, 1, 0.1},
             {A::typewriter, 0, 10, 0.045, 0.5, 0.05},
             {A::typewriter, 0, 10, 0.9, 1, 1},
         }) {
        SCOPED_TRACE(testing::Message() << c.start << "…" << c.end << " at " << c.t);
        TextSegment s = segment(TextStyle::caption, c.start, c.end);
        s.animation = c.animation;
        const TextAnimationFrame frame = textFrameAt(s, c.t, 20);
        EXPECT_NEAR(frame.alpha, c.alpha, 1e-9);
        EXPECT_NEAR(frame.typed, c.typed, 1e-9);
    }
}

TEST(TextCardTiming, TypedCharacterCounts) {
    struct Case {
        int characters;
        double typed;
        int shown;
    };
    for (const Case& c : std::vector<Case>{{20, 0.5, 10},
                                           {20, 0, 0},
                                           {20, 0.049, 0},
                                           {20, 0.05, 1},
                                           {20, 0.999, 19},
                                           {20, 1, 20},
                                           {7, 0.5, 3},
                                           {20, -0.2, 0},
                                           {20, std::nan(""), 0}}) {
        SCOPED_TRACE(testing::Message() << c.characters << " × " << c.typed);
        EXPECT_EQ(typedCharacters(c.characters, c.typed), c.shown);
    }
}

TEST(TextCardLayout, AlignmentFollowsTheAnchorColumn) {
    struct Case {
        TextStyle style;
        std::optional<TextAnchor> anchor;
        TextAlign align;
    };
    using S = TextStyle;
    using T = TextAnchor;
    for (const Case& c : std::vector<Case>{
             {S::caption, std::nullopt, TextAlign::center},
             {S::title, std::nullopt, TextAlign::center},
             {S::lowerThird, std::nullopt, TextAlign::left},
             {S::lowerThird, T::bottom, TextAlign::left},
             {S::lowerThird, T::topRight, TextAlign::right},
             {S::caption, T::left, TextAlign::left},
             {S::caption, T::bottomRight, TextAlign::right},
             {S::title, T::top, TextAlign::center},
             {S::title, T::topLeft, TextAlign::left},
         }) {
        SCOPED_TRACE(testing::Message()
                     << int(c.style) << " anchor " << (c.anchor ? int(*c.anchor) : -1));
        EXPECT_EQ(textAlignment(c.style, c.anchor), c.align);
    }
}

TEST(TextCardLayout, PaddingsPerStyleAndOpacity) {
    struct Case {
        TextStyle style;
        double opacity;
        bool subtext;
        double u, v, a, g, q, font;
    };
    using S = TextStyle;
    const double s = 1.5;
    for (const Case& c : std::vector<Case>{
             {S::caption, 0.62, false, 20, 12, 0, 0, 0, 32},
             {S::caption, 0.62, true, 20, 12, 0, 0, 5, 32},
             {S::lowerThird, 0, true, 20, 12, 6, 12, 5, 38},
             {S::title, 0.5, false, 28, 14, 0, 0, 0, 84},
             {S::title, 0.005, false, 4, 4, 0, 0, 0, 84},
             {S::title, 0.01, false, 4, 4, 0, 0, 0, 84},
         }) {
        SCOPED_TRACE(testing::Message() << int(c.style) << " O " << c.opacity);
        const CardMetrics m = cardMetrics(c.style, s, c.opacity, c.subtext);
        EXPECT_DOUBLE_EQ(m.padX, c.u * s);
        EXPECT_DOUBLE_EQ(m.padY, c.v * s);
        EXPECT_DOUBLE_EQ(m.accent, c.a * s);
        EXPECT_DOUBLE_EQ(m.barGap, c.g * s);
        EXPECT_DOUBLE_EQ(m.lineGap, c.q * s);
        EXPECT_DOUBLE_EQ(m.fontSize, c.font * s);
        EXPECT_DOUBLE_EQ(m.subtextSize, 24 * s);
    }
}

TEST(TextCardLayout, SizeFactorAndBackgroundOpacityAreKeptInRange) {
    struct Case {
        std::optional<double> scale;
        std::optional<double> opacity;
        TextStyle style;
        double factor;
        double bg;
    };
    using S = TextStyle;
    for (const Case& c : std::vector<Case>{
             {std::nullopt, std::nullopt, S::caption, 0.5, 0.62},
             {3, 1.5, S::caption, 0.9, 1},
             {0.2, -1, S::lowerThird, 0.3, 0},
             {std::nullopt, std::nullopt, S::lowerThird, 0.5, 0.58},
             {1.2, std::nullopt, S::title, 0.6, 0},
             {std::nan(""), std::nan(""), S::title, 0.5, 0},
         }) {
        SCOPED_TRACE(testing::Message() << int(c.style) << " scale " << c.scale.value_or(-1));
        TextSegment s = segment(c.style);
        s.scale = c.scale;
        s.bgOpacity = c.opacity;
        EXPECT_DOUBLE_EQ(cardSizeFactor(s, 0.5), c.factor);
        EXPECT_DOUBLE_EQ(cardBackgroundOpacity(s), c.bg);
    }
}

TEST(TextCardLayout, OriginPerAnchorAndStyle) {
    const double W = 1920, H = 1080, w = 400, h = 100;
    struct Case {
        TextStyle style;
        std::optional<TextAnchor> anchor;
        double x, y;
    };
    using S = TextStyle;
    using T = TextAnchor;
    for (const Case& c : std::vector<Case>{
             {S::caption, std::nullopt, 760, 64.8},
             {S::lowerThird, std::nullopt, 96, 64.8},
             {S::title, std::nullopt, 760, 490},
             {S::caption, T::topLeft, 96, 915.2},
             {S::caption, T::top, 760, 915.2},
             {S::caption, T::topRight, 1424, 915.2},
             {S::caption, T::left, 96, 490},
             {S::caption, T::center, 760, 490},
             {S::caption, T::right, 1424, 490},
             {S::caption, T::bottomLeft, 96, 64.8},
             {S::caption, T::bottom, 760, 64.8},
             {S::caption, T::bottomRight, 1424, 64.8},
         }) {
        SCOPED_TRACE(testing::Message()
                     << int(c.style) << " anchor " << (c.anchor ? int(*c.anchor) : -1));
        TextSegment s = segment(c.style);
        s.anchor = c.anchor;
        const CanvasPosition origin = textOrigin(s, w, h, W, H);
        EXPECT_NEAR(origin.x, c.x, 1e-9);
        EXPECT_NEAR(origin.y, c.y, 1e-9);
    }
}

TEST(TextCardLayout, FreePositionIsCentredAndKeptFourPixelsInside) {
    const double W = 1920, H = 1080;
    struct Case {
        std::optional<double> posX, posY;
        double w, h;
        double x, y;
    };
    for (const Case& c : std::vector<Case>{
             {0.5, 0.5, 400, 100, 760, 490},
             // posY is measured from the top: 0.25 puts the centre at 810 from the bottom.
             {0.25, 0.25, 400, 100, 280, 760},
             // The top-left corner: the card sits 4 pixels inside it.
             {0, 0, 400, 100, 4, 976},
             {1, 1, 400, 100, 1516, 4},
             // Wider or taller than the canvas minus 8: at 4.
             {0.5, 0.5, 2000, 1200, 4, 4},
             // Only one coordinate: the anchor (caption, bottom centre) holds.
             {0.1, std::nullopt, 400, 100, 760, 64.8},
             {std::nan(""), 0.5, 400, 100, 760, 64.8},
         }) {
        SCOPED_TRACE(testing::Message() << c.posX.value_or(-1) << ", " << c.posY.value_or(-1));
        TextSegment s = segment(TextStyle::caption);
        s.posX = c.posX;
        s.posY = c.posY;
        const CanvasPosition origin = textOrigin(s, c.w, c.h, W, H);
        EXPECT_NEAR(origin.x, c.x, 1e-9);
        EXPECT_NEAR(origin.y, c.y, 1e-9);
    }
}

TEST(TextCardLayout, AnchoredCardsLargerThanTheCanvasStayAtZero) {
    TextSegment s = segment(TextStyle::title);
    const CanvasPosition origin = textOrigin(s, 3000, 2000, 1920, 1080);
    EXPECT_EQ(origin, (CanvasPosition{0, 0}));
}

}  // namespace
}  // namespace vm
