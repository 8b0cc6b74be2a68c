#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "models/kept_range.h"
#include "models/voiceover_segment.h"

namespace vm {

// Turns the edit's narration segments (source seconds) into what a composition needs in
// output seconds: where the recording's own audio is lowered, which pieces of narration files
// play where, and how those pieces share as few audio tracks as possible. Static pure
// functions over values; they never fail and may run on any thread.
namespace VoiceoverPlanner {

// A span in which the recording's own audio plays at `level` (0 silent ... 1 unchanged).
struct Duck {
    double start = 0;  // output seconds
    double end = 0;
    double level = 1;
    bool operator==(const Duck&) const = default;
};

// A stretch of a narration file laid onto the output. Pieces lie only over clips played at
// speed 1, so `duration` is the same in the file and in the output.
struct Piece {
    std::string file;  // exactly as the segment names it
    double outputStart = 0;
    double fileStart = 0;  // seconds into the file, never negative
    double duration = 0;
    double volume = 1;  // 0 ... 2
    bool operator==(const Piece&) const = default;
};

// Playable length in seconds of each narration file, keyed by the name segments use.
using FileDurations = std::unordered_map<std::string, double>;

// The lowered spans of the recording's own audio, sorted by start and not overlapping: each
// segment with originalVolume below 0.999 lowers its span over every clip (any speed) to
// originalVolume clamped to 0 ... 1; overlaps take the lowest level, and a gap shorter than
// 0.05 s between lowered spans is bridged at the milder of the two levels.
// O(n log n) in the number of segment-clip overlaps.
std::vector<Duck> ducks(const std::vector<VoiceoverSegment>& segments,
                        const std::vector<KeptRange>& clips, double sourceDuration);

// The pieces of narration files to play, sorted by output start, then file start, then file
// name. Segments without a file, with a file missing from `fileDurations` or with end <= start
// give none; pieces shorter than 5 ms are dropped; a segment's pieces that continue one
// another in the output and in the file are joined.
std::vector<Piece> pieces(const std::vector<VoiceoverSegment>& segments,
                          const std::vector<KeptRange>& clips, double sourceDuration,
                          const FileDurations& fileDurations);

// The existing segments cut around the spans of `around` (only spans with end > start
// count), so that no existing segment covers time a new one covers: a segment a span
// covers wholly goes; a span inside a segment leaves a left piece with the segment's id and
// a right piece with a fresh id; a right piece starts at the span's end with its fileOffset
// grown by what was cut from its left, so it still plays the same sound at the same moment.
// Pieces shorter than 0.05 s go. Without spans the segments come back unchanged. The new
// segments are never part of the result. Linear in segments × spans.
std::vector<VoiceoverSegment> carve(const std::vector<VoiceoverSegment>& existing,
                                    const std::vector<VoiceoverSegment>& around);

// Packs pieces onto tracks in playing order: each goes onto the first track (in the order
// the tracks were made) whose last piece has ended by its start (0.5 ms of slack); otherwise
// onto a new track. No two pieces on a track overlap.
std::vector<std::vector<Piece>> packTracks(std::vector<Piece> pieces);

}  // namespace VoiceoverPlanner

}  // namespace vm
