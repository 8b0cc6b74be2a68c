#pragma once

// What one video or sound track of a written movie is made of: shared by the writer and the
// encoders it opens.

#include <cstdint>
#include <filesystem>
#include <string>

namespace vm::media {

enum class VideoCodec { h264, hevc };

struct VideoTrackSettings {
    VideoCodec codec = VideoCodec::h264;
    int width = 0;  // the encoded size; frames of another size are scaled to it
    int height = 0;
    double frameRate = 30;  // nominal rate: rate control, key-frame spacing, frame durations
    int64_t bitRate = 0;    // bits per second; 0 encodes by constant quality instead
    int quality = 20;       // constant-rate factor when bitRate is 0 (lower is better)
    std::string preset = "veryfast";  // the software encoder's speed preset
    double keyFrameInterval = 2.0;    // seconds between key frames
    bool frameReordering = true;      // false encodes without B-frames
    // The software encoder's tuning ("fastdecode", …); empty for none.
    std::string tune = {};
    // The software encoder's threads; 0 takes one per core.
    int threads = 0;
    // Ticks per second of the track's frame times. A multiple of the frame rate puts frame
    // n at n / rate exactly; 90,000 suits any rate to within 1/90,000 s.
    int timeScale = 90000;
    // Stored as the track's display matrix: a picture to be turned counter-clockwise by
    // this many degrees for display (0, 90, 180, 270).
    double rotationDegrees = 0;
    // A render node (e.g. /dev/dri/renderD128) whose VAAPI encoder writes the track instead
    // of libx265: HEVC at `bitRate`, an even size, no B-frames; `quality`, `preset` and
    // `frameReordering` do not apply. Empty: the software encoders. Whether a machine has
    // such an encoder is hardwareHevcEncoder's (hardware_encoder.h) to say.
    std::filesystem::path vaapiDevice = {};
};

struct AudioTrackSettings {
    int sampleRate = 48000;
    int channels = 2;  // 1 or 2
    int64_t bitRate = 192000;
};

}  // namespace vm::media
