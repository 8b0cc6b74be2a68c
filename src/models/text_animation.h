#pragma once

#include <array>
#include <utility>

#include "base/json_coder.h"

namespace vm {

// The entrance animations of text cards, in the order the picker shows them. Stored by
// text segments as the case name.
enum class TextAnimation {
    none,
    fade,
    rise,
    pan,
    pop,
    wipe,
    blur,
    breathe,
    baseline,
    drift,
    tumble,
    typewriter,
};

// What one animation does to a card at one moment of its intro. Offsets and blur are in
// pixels of a 1920-pixel-wide canvas; dy is positive upwards; rotation in radians,
// positive counter-clockwise. Default-constructed, it is the resting card.
struct TextAnimationFrame {
    double alpha = 1;
    double dx = 0;
    double dy = 0;
    double scale = 1;
    double rotation = 0;
    double blur = 0;
    // Share of the card's width uncovered from the left edge.
    double reveal = 1;
    // Share of the card's height by which the content sits lower inside the card.
    double clipRise = 0;
    // Share of the characters shown.
    double typed = 1;

    bool operator==(const TextAnimationFrame&) const = default;
};

// The frame of `animation` at `progress` through the intro (0 at its start, 1 at its
// end). A progress of 1 or more, or one that is not a number, gives the resting frame;
// a negative progress gives the frame at 0. Pure; any thread.
TextAnimationFrame animationFrame(TextAnimation animation, double progress);

// The name the picker shows ("None", "Fade", …).
const char* label(TextAnimation animation);

}  // namespace vm

namespace vm::json {

template <>
struct EnumTable<TextAnimation> {
    static constexpr std::array<std::pair<TextAnimation, const char*>, 12> kEntries{{
        {TextAnimation::none, "none"},
        {TextAnimation::fade, "fade"},
        {TextAnimation::rise, "rise"},
        {TextAnimation::pan, "pan"},
        {TextAnimation::pop, "pop"},
        {TextAnimation::wipe, "wipe"},
        {TextAnimation::blur, "blur"},
        {TextAnimation::breathe, "breathe"},
        {TextAnimation::baseline, "baseline"},
        {TextAnimation::drift, "drift"},
        {TextAnimation::tumble, "tumble"},
        {TextAnimation::typewriter, "typewriter"},
    }};
};

}  // namespace vm::json
