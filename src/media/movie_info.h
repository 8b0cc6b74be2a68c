#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace vm::media {

enum class TrackKind { video, audio };

// A track's display transform, as a 2-D affine matrix [a b; c d] plus translation, in the
// convention of QuickTime's track matrix: a point (x, y) of the stored picture is shown at
// (a·x + c·y + tx, b·x + d·y + ty).
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    bool operator==(const Transform&) const = default;
};

// A quarter-turn (or other) rotation by `degrees` counter-clockwise, as the transform a
// movie stores for a picture that must be turned for display.
Transform rotationTransform(double degrees);

struct SizeD {
    double width = 0;
    double height = 0;
    bool operator==(const SizeD&) const = default;
};

// The size a picture of `natural` size shows at after `transform`: each dimension of the
// transformed size, made positive. Not rounded.
SizeD transformedSize(SizeD natural, const Transform& transform);

struct TrackInfo {
    int index = 0;  // the stream's position in the file; names the track in every call
    TrackKind kind = TrackKind::video;
    std::string codec;
    std::optional<double> duration;  // seconds, when the file states it
    // Video only.
    SizeD naturalSize;  // stored size corrected by the sample aspect ratio
    int pixelWidth = 0;
    int pixelHeight = 0;
    Transform preferredTransform;
    double frameRate = 0;  // average frames per second; 0 when unknown
    // Audio only.
    int sampleRate = 0;
    int channels = 0;
};

struct MovieInfo {
    std::string formatName;
    // Seconds; absent when it cannot be determined. A stated duration (the file's or a
    // track's) that runs more than a second past the end of the file's last packet is
    // replaced by that end, so a damaged or "unknown" header never claims days.
    std::optional<double> duration;
    std::vector<TrackInfo> tracks;

    std::vector<TrackInfo> tracksOf(TrackKind kind) const;
    const TrackInfo* firstTrack(TrackKind kind) const;
};

// Opens a file by its content (never its extension) and reads what it holds. Any thread;
// each call opens the file on its own. Fails with FFmpeg's error when the file is missing,
// empty or not a movie at all; a movie without video or without audio is not a failure.
Result<MovieInfo> probeMovie(const std::filesystem::path& path);

// A stretch of a movie with no packet in any of its tracks longer than this is no pause a
// recording makes (a still picture is repeated, quiet sound still comes in packets); what
// lies beyond it was stamped hours or days off by a damaged or hostile file.
inline constexpr double kFarOffGap = 3600;

// What a reading of every packet of a movie finds, in seconds from the movie's start.
struct PacketReach {
    // Where its content ends when some of its packets lie far off: its playable tracks'
    // packets taken in time order, the end of those reached from the first without a gap
    // longer than kFarOffGap; nullopt when there is no such gap (the packets run on to the
    // end).
    std::optional<double> beforeFarOff;
    // Where the latest packet of a playable track that could be read ends: a file cut short
    // (its header written first, its data ending early) stops well before the length its
    // header states. nullopt when no packet could be read.
    std::optional<double> readableEnd;
};

// Reads every packet's times, decodes nothing. Both ends are nullopt when the file cannot
// be read or its packets scatter over too many separate stretches to follow. Any thread.
PacketReach readPacketReach(const std::filesystem::path& path);

// readPacketReach(path).beforeFarOff.
std::optional<double> endBeforeFarOffPackets(const std::filesystem::path& path);

}  // namespace vm::media
