#include "render/text_card_layout.h"

#include <algorithm>
#include <cmath>

namespace vm {
namespace {

double introLimit(TextAnimation animation, int characters) {
    switch (animation) {
        case TextAnimation::none:
            return 0;
        case TextAnimation::fade:
            return 0.4;
        case TextAnimation::pop:
            return 0.5;
        case TextAnimation::wipe:
        case TextAnimation::blur:
        case TextAnimation::tumble:
            return 0.7;
        case TextAnimation::breathe:
            return 0.9;
        case TextAnimation::drift:
            return 1.2;
        case TextAnimation::rise:
        case TextAnimation::pan:
        case TextAnimation::baseline:
            return 0.6;
        case TextAnimation::typewriter:
            return std::clamp(0.045 * characters, 0.4, 3.0);
    }
    return 0;
}

enum class Column { left, middle, right };
enum class Row { top, middle, bottom };

Column columnOf(TextAnchor anchor) {
    switch (anchor) {
        case TextAnchor::topLeft:
        case TextAnchor::left:
        case TextAnchor::bottomLeft:
            return Column::left;
        case TextAnchor::topRight:
        case TextAnchor::right:
        case TextAnchor::bottomRight:
            return Column::right;
        default:
            return Column::middle;
    }
}

Row rowOf(TextAnchor anchor) {
    switch (anchor) {
        case TextAnchor::topLeft:
        case TextAnchor::top:
        case TextAnchor::topRight:
            return Row::top;
        case TextAnchor::bottomLeft:
        case TextAnchor::bottom:
        case TextAnchor::bottomRight:
            return Row::bottom;
        default:
            return Row::middle;
    }
}

bool finite(const std::optional<double>& value) {
    return value && std::isfinite(*value);
}

}  // namespace

TextTiming textTiming(TextAnimation animation, double duration, int characters) {
    TextTiming timing;
    timing.intro = std::min(introLimit(animation, characters), 0.6 * duration);
    if (animation != TextAnimation::none)
        timing.outro = std::min(0.3 * duration, 0.25);
    return timing;
}

TextAnimationFrame textFrameAt(const TextSegment& segment, double t, int characters) {
    const TextAnimation mode = segment.effectiveAnimation();
    const TextTiming timing = textTiming(mode, segment.end - segment.start, characters);
    const double progress = timing.intro > 0 ? (t - segment.start) / timing.intro : 1;
    TextAnimationFrame frame = animationFrame(mode, progress);
    if (timing.outro > 0)
        frame.alpha *= std::clamp((segment.end - t) / timing.outro, 0.0, 1.0);
    return frame;
}

int typedCharacters(int characters, double typed) {
    if (!(typed > 0))
        return 0;
    return std::min(characters, static_cast<int>(std::floor(characters * typed)));
}

TextAlign textAlignment(TextStyle style, std::optional<TextAnchor> anchor) {
    const Column column = anchor ? columnOf(*anchor) : Column::middle;
    if (column == Column::left)
        return TextAlign::left;
    if (column == Column::right)
        return TextAlign::right;
    return style == TextStyle::lowerThird ? TextAlign::left : TextAlign::center;
}

CardMetrics cardMetrics(TextStyle style, double s, double opacity, bool hasSubtext) {
    CardMetrics m;
    m.s = s;
    m.subtextSize = 24 * s;
    m.lineGap = hasSubtext ? 5 * s : 0;
    switch (style) {
        case TextStyle::caption:
            m.padX = 20 * s;
            m.padY = 12 * s;
            m.fontSize = 32 * s;
            break;
        case TextStyle::lowerThird:
            m.padX = 20 * s;
            m.padY = 12 * s;
            m.accent = 6 * s;
            m.barGap = 12 * s;
            m.fontSize = 38 * s;
            m.cornerRadius = 10 * s;
            break;
        case TextStyle::title:
            m.padX = opacity > 0.01 ? 28 * s : 4 * s;
            m.padY = opacity > 0.01 ? 14 * s : 4 * s;
            m.fontSize = 84 * s;
            m.cornerRadius = 16 * s;
            break;
    }
    return m;
}

double cardSizeFactor(const TextSegment& segment, double uiScale) {
    return uiScale * segment.effectiveScale();
}

double cardBackgroundOpacity(const TextSegment& segment) {
    const double opacity = segment.effectiveBgOpacity();
    return std::isnan(opacity) ? 0 : std::clamp(opacity, 0.0, 1.0);
}

CanvasPosition textOrigin(const TextSegment& segment, double w, double h, double canvasW,
                          double canvasH) {
    // A free position that is not a number would place the card nowhere; the anchor holds.
    if (finite(segment.posX) && finite(segment.posY)) {
        const double x = std::min(std::max(canvasW - w - 4, 4.0),
                                  std::max(*segment.posX * canvasW - w / 2, 4.0));
        const double y = std::min(std::max(canvasH - h - 4, 4.0),
                                  std::max(canvasH - *segment.posY * canvasH - h / 2, 4.0));
        return {std::max(x, 0.0), std::max(y, 0.0)};
    }
    const TextAnchor anchor = segment.effectiveAnchor();
    double x = 0, y = 0;
    switch (columnOf(anchor)) {
        case Column::left:
            x = 0.05 * canvasW;
            break;
        case Column::middle:
            x = (canvasW - w) / 2;
            break;
        case Column::right:
            x = canvasW - w - 0.05 * canvasW;
            break;
    }
    switch (rowOf(anchor)) {
        case Row::top:
            y = canvasH - h - 0.06 * canvasH;
            break;
        case Row::middle:
            y = (canvasH - h) / 2;
            break;
        case Row::bottom:
            y = 0.06 * canvasH;
            break;
    }
    return {std::max(x, 0.0), std::max(y, 0.0)};
}

}  // namespace vm
