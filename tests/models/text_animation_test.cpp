#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/text_animation.h"

namespace vm {
namespace {

using A = TextAnimation;

const auto& allAnimations() {
    return json::EnumTable<TextAnimation>::kEntries;
}

TEST(TextAnimation, ProgressOfOneOrMoreRestsForEveryAnimation) {
    for (const auto& [animation, raw] : allAnimations()) {
        for (double p : {1.0, 5.0, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
            SCOPED_TRACE(std::string(raw) + " at " + std::to_string(p));
            EXPECT_EQ(animationFrame(animation, p), TextAnimationFrame{});
        }
    }
}

TEST(TextAnimation, NegativeProgressEqualsTheStart) {
    for (const auto& [animation, raw] : allAnimations()) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(animationFrame(animation, -3), animationFrame(animation, 0));
    }
}

// Each row names the fields it expects; every other field must hold its resting value.
struct Expect {
    double alpha = 1, dx = 0, dy = 0, scale = 1, rotation = 0, blur = 0, reveal = 1, clipRise = 0,
           typed = 1;
};

TEST(TextAnimation, FramesAtKnownProgress) {
    struct Case {
        A animation;
        double progress;
        Expect expect;
    };
    auto e = [](auto&& set) {
        Expect x;
        set(x);
        return x;
    };
    const Case cases[] = {
        {A::none, 0, {}},
        {A::fade, 0, e([](Expect& x) { x.alpha = 0; })},
        {A::fade, 0.5, e([](Expect& x) { x.alpha = 0.5; })},
        {A::rise, 0, e([](Expect& x) { x.alpha = 0, x.dy = -60; })},
        {A::rise, 0.5, e([](Expect& x) { x.alpha = 1 - std::pow(0.2, 3), x.dy = -7.5; })},
        {A::pan, 0, e([](Expect& x) { x.alpha = 0, x.dx = -140; })},
        {A::pan, 0.5, e([](Expect& x) { x.alpha = 0.999, x.dx = -17.5; })},
        {A::pop, 0, e([](Expect& x) { x.alpha = 0, x.scale = 0.4; })},
        {A::pop, 0.5, e([](Expect& x) { x.scale = 0.4 + 0.6 * (1 - 0.275 + 0.3); })},
        {A::wipe, 0, e([](Expect& x) { x.reveal = 0; })},
        {A::wipe, 0.25, e([](Expect& x) { x.reveal = 0.0625; })},
        {A::wipe, 0.5, e([](Expect& x) { x.reveal = 0.5; })},
        {A::wipe, 0.75, e([](Expect& x) { x.reveal = 0.9375; })},
        {A::blur, 0, e([](Expect& x) { x.alpha = 0, x.blur = 24, x.scale = 1.04; })},
        {A::blur, 0.5, e([](Expect& x) { x.alpha = 0.875, x.blur = 3, x.scale = 1.005; })},
        {A::breathe, 0, e([](Expect& x) { x.alpha = 0, x.scale = 0.86; })},
        {A::breathe, 0.5,
         e([](Expect& x) { x.alpha = 1 - std::pow(0.3, 3), x.scale = 0.86 + 0.14 * 0.875; })},
        {A::baseline, 0, e([](Expect& x) { x.clipRise = 1; })},
        {A::baseline, 0.5, e([](Expect& x) { x.clipRise = 0.125; })},
        {A::drift, 0, e([](Expect& x) { x.alpha = 0, x.dx = -60; })},
        {A::drift, 0.5, e([](Expect& x) { x.alpha = 0.875, x.dx = -7.5; })},
        {A::tumble, 0, e([](Expect& x) { x.alpha = 0, x.rotation = -0.35, x.scale = 0.7; })},
        {A::tumble, 0.5,
         e([](Expect& x) { x.alpha = 1, x.rotation = -0.04375, x.scale = 0.7 + 0.3 * 0.875; })},
        {A::typewriter, 0, e([](Expect& x) { x.alpha = 0, x.typed = 0; })},
        {A::typewriter, 0.05, e([](Expect& x) { x.alpha = 0.5, x.typed = 0.05; })},
        {A::typewriter, 0.5, e([](Expect& x) { x.typed = 0.5; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(json::enumRaw(c.animation)) + " at " + std::to_string(c.progress));
        TextAnimationFrame f = animationFrame(c.animation, c.progress);
        EXPECT_NEAR(f.alpha, c.expect.alpha, 1e-12);
        EXPECT_NEAR(f.dx, c.expect.dx, 1e-12);
        EXPECT_NEAR(f.dy, c.expect.dy, 1e-12);
        EXPECT_NEAR(f.scale, c.expect.scale, 1e-12);
        EXPECT_NEAR(f.rotation, c.expect.rotation, 1e-12);
        EXPECT_NEAR(f.blur, c.expect.blur, 1e-12);
        EXPECT_NEAR(f.reveal, c.expect.reveal, 1e-12);
        EXPECT_NEAR(f.clipRise, c.expect.clipRise, 1e-12);
        EXPECT_NEAR(f.typed, c.expect.typed, 1e-12);
    }
}

TEST(TextAnimation, PopOvershootsOnceBeforeSettling) {
    double peak = 0;
    double peakAt = 0;
    for (int i = 0; i <= 1000; ++i) {
        double m = i / 1000.0;
        double s = animationFrame(A::pop, m).scale;
        if (s > peak)
            peak = s, peakAt = m;
    }
    EXPECT_NEAR(peak, 1.032, 0.001);
    EXPECT_NEAR(peakAt, 0.636, 0.002);
}

TEST(TextAnimation, RawValuesAndLabels) {
    struct Case {
        const char* raw;
        std::optional<A> animation;
        const char* label;
    };
    const Case cases[] = {
        {"none", A::none, "None"},
        {"fade", A::fade, "Fade"},
        {"typewriter", A::typewriter, "Typewriter"},
        {"baseline", A::baseline, "Baseline"},
        {"Typewriter", std::nullopt, nullptr},
        {"fade ", std::nullopt, nullptr},
        {"", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(json::enumFromRaw<A>(c.raw), c.animation);
        if (c.animation) {
            EXPECT_STREQ(label(*c.animation), c.label);
        }
    }
    EXPECT_EQ(allAnimations().size(), 12u);
}

}  // namespace
}  // namespace vm
