// libFuzzer target for the movie path: the input is written to a file, as an imported or
// recorded movie would be, then probed, its first frame decoded, its sound read and
// analysed, as the editor does when it opens a recording.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/audio_reader.h"
#include "media/movie_info.h"
#include "media/video_decoder.h"
#include "timeline/audio_waveform_extractor.h"

namespace {

using namespace vm;

const std::filesystem::path& moviePath() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("vellomark-fuzz-" + std::to_string(::getpid()) + ".mov");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& path = moviePath();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto info = media::probeMovie(path);
    if (!info) {
        return 0;
    }
    if (auto video = media::VideoDecoder::open(path)) {
        (void)video->next();
        (void)video->frameAt(1.0);
    }
    if (auto audio = media::AudioReader::open(path, {48000, 2})) {
        std::vector<float> block(2 * 4800);
        for (int64_t at : {int64_t{0}, int64_t{48000}, int64_t{4800}}) {
            if (!audio->read(at, 4800, block.data())) {
                break;
            }
        }
    }
    (void)AudioWaveformExtractor::analyze(path, 0);
    return 0;
}
