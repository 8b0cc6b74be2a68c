#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "media/composition.h"
#include "models/kept_range.h"
#include "models/voiceover_segment.h"
#include "timeline/clip_map.h"

namespace vm {

// Turns one recording and its edit into one composition in output time: the screen movie
// cut to the kept ranges and re-timed to each clip's speed, the webcam shifted by its
// delay and aligned clip by clip, the recording's own audio where a clip plays at normal
// speed, music looped over the output, a click sound under every click that survives the
// cuts, narration on lanes of its own with short fades, and the recording's audio lowered
// under narration. Only time ranges are placed; nothing is decoded.
namespace ClipCompositionBuilder {

// The error code (domain "Vellomark") of a screen movie without a video track.
inline constexpr int kNoVideoTrackCode = 40;

struct Request {
    std::filesystem::path asset;  // the screen movie
    std::vector<KeptRange> keptRanges;
    double fullDuration = 0;  // the recording's source duration, seconds
    std::optional<std::filesystem::path> cameraAsset;
    double cameraDelay = 0;  // webcam time = source time + cameraDelay
    std::optional<std::filesystem::path> musicAsset;
    float musicVolume = 1;
    std::optional<std::filesystem::path> clickSoundAsset;
    std::vector<double> clickTimes;  // source seconds; empty when the click sound is off
    std::vector<VoiceoverSegment> voiceovers;
    std::optional<std::filesystem::path> voiceoverFolder;  // the recording folder
};

struct Built {
    media::Composition composition;
    ClipMap clipMap;
    int32_t screenTrackID = 0;
    std::optional<int32_t> cameraTrackID;  // present whenever a webcam track was made
    std::optional<media::AudioMix> audioMix;
    std::vector<int32_t> voiceoverTrackIDs;
    media::Transform screenTransform;
    std::vector<std::string> missingVoiceoverFiles;  // relative paths, ascending
};

// Builds the composition. Fails with the movie layer's error when the screen movie or the
// webcam movie cannot be read (or the screen movie's duration is unknown), and with code
// 40 "No video track to trim." when the screen movie has no video track. Everything else
// degrades quietly (unusable music, click sound or narration is left out; narration files
// that cannot be used are listed). Blocking (it reads the movies' headers); any thread.
Result<Built> build(const Request& request);

}  // namespace ClipCompositionBuilder

}  // namespace vm
