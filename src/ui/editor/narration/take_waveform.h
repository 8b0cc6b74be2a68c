#pragma once

#include <QSizeF>

#include <vector>

#include "models/voiceover_segment.h"
#include "timeline/audio_envelope.h"
#include "timeline/clip_map.h"

class QPainter;

namespace vm {

// The loudness of a narration take inside its pill on the narration lane: thin vertical
// bars mirrored about the pill's middle, each one slice of the pill's width mapped from
// the screen to output time, through the kept clips to source time and into the take
// file's own time (so a trimmed start and cuts inside the segment show as they play). A
// peak bar with a brighter RMS bar inside; bars the playhead has passed are brighter than
// those ahead, and bars over clips at another speed than 1 are dim. Main thread, drawn
// synchronously; nothing is kept between draws.
namespace TakeWaveform {

struct Input {
    QSizeF size;  // the pill: width and lane height, points
    const VoiceoverSegment* segment = nullptr;
    const AudioEnvelope* envelope = nullptr;
    double left = 0;        // the pill's left edge on the lane, points
    double trackWidth = 0;  // the lane's width, points
    double outDur = 0.1;    // the output duration, at least 0.1 s
    const ClipMap* map = nullptr;
    double currentTime = 0;  // the playhead, output seconds
    double floorDB = -58;    // drawn as silence
};

enum class Shade { dim, ahead, played };

struct Bar {
    double x = 0;  // left edge in the pill, points
    double width = 0;
    double peakHalf = 0;  // half heights about the middle line, points
    double rmsHalf = 0;
    Shade shade = Shade::ahead;
};

// The bars to draw, left to right. The usable width is U = min(min(xe, W) − 2, W − 4),
// xe being the segment's own right end in the pill; none when U < 1, the lane is at most
// 1 point wide or the file has no duration. n = ⌊U / 3⌋ (at least 1) slices of U / n,
// each bar max(step − 1.1, 1) wide and centred in its slice; a slice whose file window
// lies wholly before the file or starts at or after its end has no bar.
std::vector<Bar> bars(const Input& input);

// Draws the bars into the pill's surface: six fills (peak and RMS, each dim, ahead and
// played) of white at 0.08, 0.18, 0.24, 0.40, 0.62 and 0.95, later over earlier.
void draw(QPainter& painter, const Input& input);

}  // namespace TakeWaveform

}  // namespace vm
