#include <gtest/gtest.h>

#include <QPainter>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "image/pixels.h"
#include "render/text_cards.h"

namespace vm {
namespace {

// Canvas of 960 × 540: uiScale 0.5.
constexpr int kW = 960;
constexpr int kH = 540;

TextSegment segment(TextStyle style, std::string text = "Hello there", double start = 0,
                    double end = 10) {
    TextSegment s;
    s.id = Uuid::random();
    s.start = start;
    s.end = end;
    s.text = std::move(text);
    s.style = style;
    s.animation = TextAnimation::none;
    return s;
}

QImage blank() {
    return image::makeColorImage(kW, kH);
}

// The smallest rectangle (image rows) holding every pixel whose alpha exceeds `threshold`.
QRect coveredBox(const QImage& picture, int threshold = 0) {
    int minX = picture.width(), minY = picture.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > threshold) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    return maxX < 0 ? QRect() : QRect(QPoint(minX, minY), QPoint(maxX, maxY));
}

// A canvas rectangle as image rows on the test canvas.
QRectF inRows(const CanvasRect& r) {
    return r.inImage(kH);
}

void expectBoxNear(const QRect& box, const QRectF& expected, double tolerance) {
    EXPECT_NEAR(box.left(), expected.left(), tolerance);
    EXPECT_NEAR(box.top(), expected.top(), tolerance);
    EXPECT_NEAR(box.right() + 1, expected.right(), tolerance);
    EXPECT_NEAR(box.bottom() + 1, expected.bottom(), tolerance);
}

TEST(TextCards, CardPixelsLieWhereTheFrameSaysForEveryAnchor) {
    using T = TextAnchor;
    for (TextAnchor anchor : {T::topLeft, T::top, T::topRight, T::left, T::center, T::right,
                              T::bottomLeft, T::bottom, T::bottomRight}) {
        SCOPED_TRACE(int(anchor));
        TextSegment s = segment(TextStyle::lowerThird);
        s.anchor = anchor;
        s.bgOpacity = 1;
        TextCards cards({s}, kW, kH);
        const auto frames = cards.textFrames(5);
        ASSERT_EQ(frames.size(), 1u);
        const auto card = cards.fullCard(s);
        ASSERT_TRUE(card);
        const CanvasPosition origin = textOrigin(s, card->width(), card->height(), kW, kH);
        EXPECT_EQ(frames[0].frame,
                  (CanvasRect{origin.x, origin.y, double(card->width()), double(card->height())}));
        QImage picture = blank();
        cards.drawTexts(picture, 5);
        expectBoxNear(coveredBox(picture, 128), inRows(frames[0].frame), 1.01);
    }
}

TEST(TextCards, CaptionWithoutAnchorIsCentredSixPercentAboveTheBottom) {
    TextSegment s = segment(TextStyle::caption);
    TextCards cards({s}, kW, kH);
    const auto frames = cards.textFrames(1);
    ASSERT_EQ(frames.size(), 1u);
    const CanvasRect& r = frames[0].frame;
    EXPECT_NEAR(r.midX(), kW / 2.0, 1e-9);
    EXPECT_NEAR(r.y, 0.06 * kH, 1e-9);
    // A pill: the card's height is the text's line plus 12 s above and below.
    EXPECT_GT(r.height, 24 * 0.5);
    EXPECT_LT(r.height, 24 * 0.5 + 2 * 32 * 0.5);
}

TEST(TextCards, SizeFactorIsKeptWithinItsRange) {
    struct Case {
        double scale;
        double same;
    };
    for (const Case& c : std::vector<Case>{{3, 1.8}, {0.2, 0.6}}) {
        SCOPED_TRACE(c.scale);
        TextSegment a = segment(TextStyle::caption);
        a.scale = c.scale;
        TextSegment b = a;
        b.id = Uuid::random();
        b.scale = c.same;
        TextCards cards({a, b}, kW, kH);
        EXPECT_EQ(cards.fullCard(a)->size(), cards.fullCard(b)->size());
    }
}

TEST(TextCards, TitleWithoutBackgroundUsesTheNarrowPaddings) {
    TextSegment plain = segment(TextStyle::title);
    plain.bgOpacity = 0.005;
    TextSegment boxed = plain;
    boxed.id = Uuid::random();
    boxed.bgOpacity = 0.5;
    TextCards cards({plain, boxed}, kW, kH);
    const QSize a = cards.fullCard(plain)->size();
    const QSize b = cards.fullCard(boxed)->size();
    const double s = 0.5;
    EXPECT_NEAR(b.width() - a.width(), 2 * (28 - 4) * s, 1.01);
    EXPECT_NEAR(b.height() - a.height(), 2 * (14 - 4) * s, 1.01);
    // No background: the card's corner is transparent; with one, it is tinted.
    EXPECT_EQ(qAlpha(cards.fullCard(plain)->pixel(0, 0)), 0);
    EXPECT_GT(qAlpha(cards.fullCard(boxed)->pixel(b.width() / 2, 1)), 100);
}

TEST(TextCards, ColoursComeFromTheHexTextsWithWhiteAndBlackFallbacks) {
    struct Case {
        std::optional<std::string> background;
        std::optional<double> opacity;
        QRgb expected;  // premultiplied pixel inside the background, outside the text
    };
    for (const Case& c : std::vector<Case>{
             {"#FF0000", 1, qRgba(255, 0, 0, 255)},
             {"#0000ff", 1.5, qRgba(0, 0, 255, 255)},
             {"no colour", 1, qRgba(0, 0, 0, 255)},
             {std::nullopt, 0.5, qRgba(0, 0, 0, 128)},
         }) {
        SCOPED_TRACE(c.background.value_or("absent"));
        TextSegment s = segment(TextStyle::caption);
        s.bgColorHex = c.background;
        s.bgOpacity = c.opacity;
        s.textColorHex = "#GGGGGG";
        TextCards cards({s}, kW, kH);
        const auto card = cards.fullCard(s);
        ASSERT_TRUE(card);
        // Inside the pill's straight part, left of the text.
        const QRgb pixel = card->pixel(card->height() / 2 + 2, 2);
        EXPECT_NEAR(qRed(pixel), qRed(c.expected), 2);
        EXPECT_NEAR(qGreen(pixel), qGreen(c.expected), 2);
        EXPECT_NEAR(qBlue(pixel), qBlue(c.expected), 2);
        EXPECT_NEAR(qAlpha(pixel), qAlpha(c.expected), 2);
        // The invalid text colour falls back to white: the brightest pixel is white.
        int brightest = 0;
        for (int y = 0; y < card->height(); ++y)
            for (int x = 0; x < card->width(); ++x)
                brightest = std::max(brightest, qGreen(card->pixel(x, y)));
        EXPECT_GT(brightest, 240);
    }
}

TEST(TextCards, LowerThirdDrawsItsAccentBarWhateverTheOpacity) {
    TextSegment s = segment(TextStyle::lowerThird);
    s.bgOpacity = 0;
    TextCards cards({s}, kW, kH);
    const auto card = cards.fullCard(s);
    ASSERT_TRUE(card);
    const QRgb bar = card->pixel(1, card->height() / 2);  // bar is 6 s = 3 pixels wide
    EXPECT_NEAR(qRed(bar), 0.94 * 255, 2);
    EXPECT_NEAR(qGreen(bar), 0.26 * 255, 2);
    EXPECT_NEAR(qBlue(bar), 0.2 * 255, 2);
    EXPECT_EQ(qAlpha(card->pixel(5, card->height() / 2)), 0) << "no background beside it";
}

TEST(TextCards, SubtextAddsALineAndOnlySpacesCountAsNone) {
    TextSegment single = segment(TextStyle::lowerThird);
    TextSegment spaces = single;
    spaces.id = Uuid::random();
    spaces.subtext = "   ";
    TextSegment twoLines = single;
    twoLines.id = Uuid::random();
    twoLines.subtext = "Second line";
    TextCards cards({single, spaces, twoLines}, kW, kH);
    EXPECT_EQ(cards.fullCard(spaces)->size(), cards.fullCard(single)->size());
    EXPECT_GT(cards.fullCard(twoLines)->height(),
              cards.fullCard(single)->height() + 24 * 0.5 + 5 * 0.5 - 1);
    EXPECT_EQ(TextCards::characterCount(spaces), 11);
    EXPECT_EQ(TextCards::characterCount(twoLines), 22);
}

TEST(TextCards, EmptyTextDrawsNothingEvenWithASubtext) {
    TextSegment s = segment(TextStyle::caption, "");
    s.subtext = "Only a subtext";
    TextCards cards({s}, kW, kH);
    QImage picture = blank();
    cards.drawTexts(picture, 5);
    EXPECT_TRUE(coveredBox(picture).isNull());
    EXPECT_TRUE(cards.textFrames(5).empty());
}

TEST(TextCards, LongTextWrapsWithinTheCanvas) {
    std::string words;
    for (int i = 0; i < 60; ++i)
        words += "wrapping ";
    TextSegment s = segment(TextStyle::caption, words);
    TextCards cards({s}, kW, kH);
    const auto card = cards.fullCard(s);
    ASSERT_TRUE(card);
    // The text is at most 0.88 W − 2u wide, so the card is at most 0.88 W (+ rounding).
    EXPECT_LE(card->width(), std::ceil(0.88 * kW));
    EXPECT_GT(card->height(), 3 * 32 * 0.5);
}

TEST(TextCards, FrameTimesAndVisibilityAtTheSegmentsEnds) {
    struct Case {
        std::optional<TextAnimation> animation;
        double t;
        bool visible;
    };
    using A = TextAnimation;
    for (const Case& c : std::vector<Case>{
             {std::nullopt, 2, false},  // fade: alpha 0 at the start
             {std::nullopt, 2.5, true},
             {std::nullopt, 4, false},  // alpha 0 at the end after the outro
             {A::none, 2, true},
             {A::none, 4, true},
             {A::none, 1.99, false},
             {A::none, 4.01, false},
         }) {
        SCOPED_TRACE(c.t);
        TextSegment s = segment(TextStyle::caption, "Hi", 2, 4);
        s.animation = c.animation;
        TextCards cards({s}, kW, kH);
        QImage picture = blank();
        cards.drawTexts(picture, c.t);
        EXPECT_EQ(!coveredBox(picture).isNull(), c.visible);
        EXPECT_EQ(cards.textFrames(c.t).size(), (c.t >= 2 && c.t <= 4) ? 1u : 0u);
    }
}

TEST(TextCards, TypewriterShowsHalfTheCharactersHalfwayOnTheFullCard) {
    TextSegment s = segment(TextStyle::lowerThird, "abcdefghijABCDEFGHIJ");  // 20 characters
    s.animation = TextAnimation::typewriter;
    s.bgOpacity = 0;
    TextCards cards({s}, kW, kH);
    const auto full = cards.fullCard(s);
    const auto half = cards.textCard(s, 10);
    ASSERT_TRUE(full && half);
    EXPECT_EQ(half->size(), full->size());
    // Left-aligned: the typed half ends well before the full text does.
    auto rightmostText = [](const QImage& card) {
        int right = -1;
        for (int y = 0; y < card.height(); ++y)
            for (int x = 10; x < card.width(); ++x)  // past the accent bar
                if (qAlpha(card.pixel(x, y)) > 0)
                    right = std::max(right, x);
        return right;
    };
    const int fullRight = rightmostText(*full);
    const int halfRight = rightmostText(*half);
    EXPECT_GT(halfRight, 10);
    EXPECT_LT(halfRight, fullRight - full->width() / 4);
    // Halfway through its 0.9 s intro (t = 0.45) the frame uses that card at the full
    // card's place.
    QImage picture = blank();
    cards.drawTexts(picture, 0.45);
    QImage expected = blank();
    const CanvasPosition origin = textOrigin(s, full->width(), full->height(), kW, kH);
    TextCards::composite(expected, TextCards::animate(*half, {}, 0.5), origin, full->height());
    EXPECT_EQ(picture, expected);
    EXPECT_EQ(cards.textFrames(0.45)[0].frame.width, full->width());
}

TEST(TextCards, RestingFrameLeavesTheCardUntouched) {
    TextSegment s = segment(TextStyle::caption);
    TextCards cards({s}, kW, kH);
    const auto card = cards.fullCard(s);
    ASSERT_TRUE(card);
    const AnimatedCard out = TextCards::animate(*card, TextAnimationFrame{}, 0.5);
    EXPECT_EQ(out.image, *card);
    EXPECT_TRUE(out.transform.isIdentity());
    EXPECT_EQ(out.offset, QPointF(0, 0));
    EXPECT_EQ(out.opacity, 1);
}

// An opaque card of 200 × 100 to watch the animation steps on.
QImage solidCard() {
    return image::makeColorImage(200, 100, 0xffffffff);
}

TEST(TextCards, WipeRevealsFromTheLeft) {
    struct Case {
        double reveal;
        int opaqueUpTo;  // columns left of this are fully kept
        int clearFrom;   // columns from this on are gone
    };
    // f = max(8u, 0.12 × 200) = 24; e = (200 + 24) × reveal − 24.
    for (const Case& c : std::vector<Case>{{0, -1, 0}, {0.5, 87, 113}, {0.9, 176, 200}}) {
        SCOPED_TRACE(c.reveal);
        TextAnimationFrame frame;
        frame.reveal = c.reveal;
        const AnimatedCard out = TextCards::animate(solidCard(), frame, 1);
        for (int x = 0; x < 200; ++x) {
            const int alpha = qAlpha(out.image.pixel(x, 50));
            if (x < c.opaqueUpTo) {
                EXPECT_GE(alpha, 250) << x;
            }
            if (x >= c.clearFrom) {
                EXPECT_LE(alpha, 3) << x;
            }
        }
    }
}

TEST(TextCards, BaselineRiseLowersTheContentInsideTheCard) {
    TextAnimationFrame frame;
    frame.clipRise = 0.25;
    const AnimatedCard out = TextCards::animate(solidCard(), frame, 1);
    EXPECT_EQ(out.image.size(), QSize(200, 100));
    EXPECT_EQ(qAlpha(out.image.pixel(100, 10)), 0);
    EXPECT_EQ(qAlpha(out.image.pixel(100, 30)), 255);
    EXPECT_EQ(qAlpha(out.image.pixel(100, 99)), 255);
}

TEST(TextCards, OffsetScaleRotationAndOpacityMoveTheCardOnTheCanvas) {
    struct Case {
        TextAnimationFrame frame;
        QRectF expected;  // image rows; the card rests at (100, 100) … (300, 200)
    };
    auto with = [](auto set) {
        TextAnimationFrame f;
        set(f);
        return f;
    };
    const double u = 0.5;
    for (const Case& c : std::vector<Case>{
             {with([](auto& f) { f.dx = -60; }), QRectF(70, 100, 200, 100)},
             {with([](auto& f) { f.dy = -60; }), QRectF(100, 130, 200, 100)},
             {with([](auto& f) { f.scale = 0.5; }), QRectF(150, 125, 100, 50)},
             {with([](auto& f) { f.rotation = M_PI / 2; }), QRectF(150, 50, 100, 200)},
         }) {
        SCOPED_TRACE(testing::Message() << c.expected.x() << "," << c.expected.y());
        QImage picture = blank();
        // Lower-left corner at canvas (100, kH − 200).
        TextCards::composite(picture, TextCards::animate(solidCard(), c.frame, u),
                             {100, double(kH - 200)}, 100);
        expectBoxNear(coveredBox(picture, 128), c.expected, 1.01);
    }
    TextAnimationFrame faded;
    faded.alpha = 0.25;
    QImage picture = blank();
    TextCards::composite(picture, TextCards::animate(solidCard(), faded, u), {100, 100}, 100);
    EXPECT_NEAR(qAlpha(picture.pixel(200, kH - 150)), 64, 1);
}

TEST(TextCards, BlurGrowsASoftFringe) {
    TextAnimationFrame frame;
    frame.blur = 8;
    const AnimatedCard out = TextCards::animate(solidCard(), frame, 0.5);  // sigma 4
    EXPECT_EQ(out.offset, QPointF(-12, -12));
    EXPECT_EQ(out.image.size(), QSize(224, 124));
    const int edge = qAlpha(out.image.pixel(12, 62));
    EXPECT_NEAR(edge, 128, 12);
    EXPECT_GT(qAlpha(out.image.pixel(6, 62)), 0);
    EXPECT_EQ(qAlpha(out.image.pixel(112, 62)), 255);
}

TEST(TextCards, CardsAreRenderedOnceAndSharedByLaterFrames) {
    TextSegment s = segment(TextStyle::caption);
    TextCards cards({s}, kW, kH);
    const auto first = cards.fullCard(s);
    const auto second = cards.fullCard(s);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->cacheKey(), second->cacheKey());
    const auto typed = cards.textCard(s, 3);
    ASSERT_TRUE(typed);
    EXPECT_EQ(cards.textCard(s, 3)->cacheKey(), typed->cacheKey());
    EXPECT_NE(cards.textCard(s, 4)->cacheKey(), typed->cacheKey());
}

TEST(TextCards, TextFramesFollowSegmentOrder) {
    TextSegment a = segment(TextStyle::title, "Title", 0, 5);
    TextSegment b = segment(TextStyle::caption, "Caption", 1, 3);
    TextSegment c = segment(TextStyle::lowerThird, "Later", 6, 8);
    TextCards cards({a, b, c}, kW, kH);
    const auto frames = cards.textFrames(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].id, a.id);
    EXPECT_EQ(frames[1].id, b.id);
    EXPECT_TRUE(cards.textFrames(5.5).empty());
}

// A hundred thousand overlapping texts: one frame renders and draws only the topmost
// kMostTexts, exactly as if they were the only segments; the others stay in the edit.
TEST(TextCards, AFrameDrawsOnlyTheTopmostOfManyOverlappingTexts) {
    std::vector<TextSegment> segments;
    for (int i = 0; i < 100'000; ++i)
        segments.push_back(segment(TextStyle::caption, "Caption " + std::to_string(i), 0, 10));
    segments.push_back(segment(TextStyle::caption, "Later", 6, 8));
    TextCards cards(segments, kW, kH);
    QImage picture = blank();
    cards.drawTexts(picture, 5);
    EXPECT_LE(cards.cacheUse().cards, TextCards::kMostTexts);

    const auto frames = cards.textFrames(5);
    ASSERT_EQ(frames.size(), TextCards::kMostTexts);
    const std::vector<TextSegment> topmost(segments.end() - 1 - TextCards::kMostTexts,
                                           segments.end() - 1);
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].id, topmost[i].id);
    TextCards alone(topmost, kW, kH);
    QImage expected = blank();
    alone.drawTexts(expected, 5);
    EXPECT_EQ(picture, expected);
    EXPECT_LE(cards.cacheUse().cards, TextCards::kMostTexts);
    // Where the later segment is active it is on top and one fewer of the others shows.
    const auto later = cards.textFrames(7);
    ASSERT_EQ(later.size(), TextCards::kMostTexts);
    EXPECT_EQ(later.back().id, segments.back().id);
    EXPECT_EQ(later.front().id, topmost[1].id);
}

// Texts one after the other through a long edit: the caches keep the recently drawn cards
// within their budget instead of every card ever drawn. Large cards on a full-size canvas
// reach the budget in few frames.
TEST(TextCards, CardCachesStayWithinTheirBudget) {
    constexpr int kFullW = 1920;
    constexpr int kFullH = 1080;
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "words ";
    const auto cardBytes = TextCards({}, kFullW, kFullH)
                               .renderTextCard(segment(TextStyle::caption, text), std::nullopt)
                               .value()
                               .sizeInBytes();
    const auto count = static_cast<int>(TextCards::kCardCacheBytes / cardBytes * 3 / 2 + 1);
    std::vector<TextSegment> segments;
    for (int i = 0; i < count; ++i)
        segments.push_back(segment(TextStyle::caption, text, i, i + 1));
    TextCards cards(segments, kFullW, kFullH);
    QImage picture = image::makeColorImage(kFullW, kFullH);
    for (int i = 0; i < count; ++i) {
        cards.drawTexts(picture, i + 0.5);
        ASSERT_LE(cards.cacheUse().bytes, TextCards::kCardCacheBytes + cardBytes);
    }
    EXPECT_LT(cards.cacheUse().cards, static_cast<std::size_t>(count));
    // A card that went is made again when its text shows again.
    const auto first = cards.textFrames(0.5);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].id, segments[0].id);
}

TEST(TextCards, ComposingFromEightThreadsAtOnceMatchesOneThread) {
    std::vector<TextSegment> segments;
    const TextAnimation animations[] = {TextAnimation::typewriter, TextAnimation::pop,
                                        TextAnimation::wipe, TextAnimation::blur};
    for (int i = 0; i < 4; ++i) {
        TextSegment s = segment(TextStyle(i % 3), "Segment number " + std::to_string(i), 0, 4);
        s.animation = animations[i];
        s.subtext = "with a subtext";
        segments.push_back(s);
    }
    std::vector<double> times;
    for (int i = 0; i < 32; ++i)
        times.push_back(i * 0.05);
    std::vector<QImage> expected;
    {
        TextCards reference(segments, kW, kH);
        for (double t : times) {
            QImage picture = blank();
            reference.drawTexts(picture, t);
            expected.push_back(picture);
        }
    }
    TextCards shared(segments, kW, kH);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread)
        threads.emplace_back([&, thread] {
            for (size_t k = 0; k < times.size(); ++k) {
                const size_t i = (k + thread * 3) % times.size();
                QImage picture = blank();
                shared.drawTexts(picture, times[i]);
                if (picture != expected[i])
                    ++mismatches;
                if (shared.textFrames(times[i]).size() != segments.size())
                    ++mismatches;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace vm
