#pragma once

#include <optional>

#include "models/edit_segments.h"
#include "models/text_animation.h"
#include "render/canvas_rect.h"

namespace vm {

// The numbers of a text card that follow from its segment alone: how long its entrance and
// exit last, which animation frame shows at a time, how its paddings and colours come out
// and where on the canvas it sits. Pure functions; any thread. Lengths are canvas pixels,
// times source seconds, canvas coordinates with the origin at the lower left, y upwards.

// Entrance (intro) and exit (outro) lengths in seconds.
struct TextTiming {
    double intro = 0;
    double outro = 0;
};

// For a segment lasting `duration` s whose text and subtext hold `characters` characters:
// the intro is the animation's own length (none 0, fade 0.4, pop 0.5, wipe, blur and tumble
// 0.7, breathe 0.9, drift 1.2, rise, pan and baseline 0.6, typewriter 0.045 s a character
// kept within 0.4 … 3), at most 0.6 × duration; the outro is min(0.3 × duration, 0.25) for
// every animation but none, which has no outro.
TextTiming textTiming(TextAnimation animation, double duration, int characters);

// The animation frame of a segment at source time t (its animation, fade when it has none):
// the intro's frame at its progress, its alpha then faded out over the outro, reaching 0 at
// the segment's end.
TextAnimationFrame textFrameAt(const TextSegment& segment, double t, int characters);

// How many characters of `characters` a typed share shows: floor(characters × typed).
int typedCharacters(int characters, double typed);

enum class TextAlign { left, center, right };

// The text's alignment: by the anchor's column (left, right; the middle column, and no
// anchor, give left for a lower third and centred otherwise).
TextAlign textAlignment(TextStyle style, std::optional<TextAnchor> anchor);

// Paddings and sizes of a card at the size factor s (uiScale × the segment's scale within
// 0.6 … 1.8), for background opacity O.
struct CardMetrics {
    double s = 1;
    double padX = 0;      // u: left and right of the text
    double padY = 0;      // v: above and below the text
    double accent = 0;    // a: width of a lower third's accent bar
    double barGap = 0;    // g: between the bar and the text
    double lineGap = 0;   // q: between text and subtext (0 without a subtext)
    double fontSize = 0;  // of the text; the subtext is 24 s
    double subtextSize = 0;
    double cornerRadius = 0;  // of the background (a caption's is half the card's height)
};
CardMetrics cardMetrics(TextStyle style, double sizeFactor, double opacity, bool hasSubtext);

// The size factor of a segment on a canvas of the given uiScale.
double cardSizeFactor(const TextSegment& segment, double uiScale);

// The background opacity: the stored one, else the style's (caption 0.62, lower third 0.58,
// title 0), kept within 0 … 1 (a value that is not a number counts as 0).
double cardBackgroundOpacity(const TextSegment& segment);

// The lower-left canvas point of a card of size w × h on a W × H canvas: centred on the free
// position and kept 4 pixels inside the canvas when both posX and posY are present; else by
// the anchor (or the style's place) at 5 % from the side and 6 % from the top or bottom.
// Never negative.
struct CanvasPosition {
    double x = 0;
    double y = 0;
    bool operator==(const CanvasPosition&) const = default;
};
CanvasPosition textOrigin(const TextSegment& segment, double w, double h, double canvasW,
                          double canvasH);

}  // namespace vm
