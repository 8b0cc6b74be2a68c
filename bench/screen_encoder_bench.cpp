// How fast the screen movie's video encoders go at 1920 × 1080 with the capture's settings
// (bit rate from the size, key frame every 2 s, fragmented QuickTime), on two cores: the
// process is pinned to two CPUs before any encoder starts, so the encoders' own threads
// see two. A recording keeps up when an encoder writes at least 60 frames a second. Lists
// libx264 at the capture's preset and the next slower ones, and the VAAPI HEVC encoder when
// the machine has one (else why not).
//
//   screen_encoder_bench [seconds]     (of video per encoder; 10 by default)

#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/capture_rates.h"
#include "fixtures/temp_dir.h"
#include "media/hardware_encoder.h"
#include "media/movie_writer.h"

namespace {

using namespace vm;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kRate = 60;

// Desktop-like pictures: flat panels, a scrolling band of fine "text" and a moving block,
// different in every frame as a busy screen is.
std::vector<media::BgraImage> screenPictures(int count) {
    std::vector<media::BgraImage> pictures;
    for (int n = 0; n < count; ++n) {
        media::BgraImage image{kWidth, kHeight,
                               std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 4)};
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p = &image.pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
                bool text = y > 300 && y < 800 && ((x * 7 + (y + n * 4) * 13) % 11 < 3);
                bool block = std::abs(x - 200 - n * 12) < 120 && std::abs(y - 540) < 120;
                uint8_t shade = text ? 30 : block ? 200 : static_cast<uint8_t>(220 - x / 40);
                p[0] = shade;
                p[1] = block ? 80 : shade;
                p[2] = shade;
                p[3] = 255;
            }
        }
        pictures.push_back(std::move(image));
    }
    return pictures;
}

void run(const char* label, const media::VideoTrackSettings& video, double seconds,
         const std::vector<media::BgraImage>& pictures) {
    testing::TempDir dir;
    media::MovieWriterSettings settings;
    settings.container = media::Container::mov;
    settings.fragmented = true;
    settings.video = video;
    auto writer = media::MovieWriter::create(dir / "capture.mov", settings);
    if (!writer) {
        std::printf("%-34s could not start: %s\n", label, writer.error().message.c_str());
        return;
    }
    const int frames = static_cast<int>(seconds * kRate);
    auto start = Clock::now();
    for (int n = 0; n < frames; ++n) {
        auto written = writer->writeVideo(pictures[n % pictures.size()].view(), n / kRate);
        if (!written) {
            std::printf("%-34s failed: %s\n", label, written.error().message.c_str());
            return;
        }
    }
    auto finished = writer->finish();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-34s %7.1f frames/s  %s\n", label, frames / elapsed,
                !finished                   ? finished.error().message.c_str()
                : frames / elapsed >= kRate ? "keeps up"
                                            : "falls behind");
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(0, &two);
    CPU_SET(1, &two);
    if (sched_setaffinity(0, sizeof two, &two) != 0) {
        std::fprintf(stderr, "could not pin the process to two CPUs\n");
        return 1;
    }
    auto pictures = screenPictures(120);
    media::VideoTrackSettings video;
    video.width = kWidth;
    video.height = kHeight;
    video.frameRate = kRate;
    video.bitRate = videoBitRate(kWidth, kHeight);
    video.keyFrameInterval = 2.0;
    std::printf("%dx%d at %.0f frames/s, %lld bit/s, %.0f s per encoder, 2 CPUs\n", kWidth, kHeight,
                kRate, static_cast<long long>(video.bitRate), seconds);
    for (const char* preset : {"ultrafast", "superfast", "veryfast"}) {
        video.preset = preset;
        run(("H.264 libx264 " + std::string(preset)).c_str(), video, seconds, pictures);
    }
    auto node = media::hardwareHevcEncoder(kWidth, kHeight);
    if (!node) {
        std::printf("%-34s not on this machine: %s\n", "HEVC VAAPI", node.error().message.c_str());
        return 0;
    }
    video.codec = media::VideoCodec::hevc;
    video.vaapiDevice = *node;
    run(("HEVC VAAPI " + node->string()).c_str(), video, seconds, pictures);
    return 0;
}
