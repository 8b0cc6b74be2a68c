#include <algorithm>

#include "capture/capture_writer.h"
#include "media/hardware_encoder.h"
#include "media/movie_writer.h"
#include "platform/audio/audio_source.h"
#include "platform/x11/screen_grabber.h"

namespace vm {

namespace {

class MovieFileWriter final : public CaptureMovieWriter {
  public:
    explicit MovieFileWriter(media::MovieWriter writer) : writer_(std::move(writer)) {}

    Result<void> writeVideo(const ScreenFrame& frame, double pts) override {
        media::ImageView view;
        view.format = media::PixelFormat::bgra;
        view.width = frame.width;
        view.height = frame.height;
        view.data[0] = frame.bgra.data();
        view.stride[0] = frame.width * 4;
        return writer_.writeVideo(view, pts);
    }
    Result<void> writeAudio(int track, const AudioChunk& chunk, double pts) override {
        return writer_.writeAudio(track, chunk.samples.data(), chunk.frameCount(), pts);
    }
    bool firstFragmentOpen() const override { return writer_.firstFragmentOpen(); }
    Result<void> fillSilenceToFirstCut() override { return writer_.fillSilenceToFirstCut(); }
    Result<void> finish() override { return writer_.finish(); }

  private:
    media::MovieWriter writer_;
};

// The movie's settings; `hardwareEncoder` is a render node whose VAAPI encoder writes the
// video as HEVC, or empty for H.264 through libx264.
media::MovieWriterSettings movieSettings(const CaptureMovieSettings& settings,
                                         const std::filesystem::path& hardwareEncoder) {
    media::MovieWriterSettings movie;
    movie.container = media::Container::mov;
    movie.fragmented = true;
    movie.fragmentDuration = kCaptureFragmentSeconds;
    movie.firstFragmentDuration = kCaptureFirstFragmentSeconds;
    media::VideoTrackSettings video;
    video.width = settings.size.width;
    video.height = settings.size.height;
    video.frameRate = settings.frameRate;
    video.bitRate = settings.bitRate;
    video.keyFrameInterval = settings.keyFrameInterval;
    if (hardwareEncoder.empty()) {
        video.codec = media::VideoCodec::h264;
        // Screen recordings must keep up with 60 frames a second on two cores while the
        // desktop is in use; a bit-rate-less (webcam) movie can afford a slower preset.
        video.preset = settings.bitRate > 0 ? "ultrafast" : "veryfast";
        // Each of libx264's frame threads holds a picture back, and the first fragment (the
        // first moments a crash could lose) waits for the encoder's first pictures: its own
        // choice, one and a half threads a core, made that wait up to 0.4 s on eight cores.
        // Four keep up with 1080p at 60 a second with room to spare; larger pictures get four
        // more for each further 1080p's worth of pixels.
        const int64_t fullHd = 1920 * 1080;
        const int64_t pixels = int64_t(settings.size.width) * settings.size.height;
        video.threads = int(std::clamp<int64_t>(4 * ((pixels + fullHd - 1) / fullHd), 4, 16));
    } else {
        video.codec = media::VideoCodec::hevc;
        video.vaapiDevice = hardwareEncoder;
    }
    movie.video = video;
    for (int i = 0; i < settings.audioTracks; ++i) {
        movie.audio.push_back({AudioChunk::kSampleRate, AudioChunk::kChannels, 192'000});
    }
    return movie;
}

std::unique_ptr<CaptureMovieWriter> wrap(media::MovieWriter writer) {
    return std::make_unique<MovieFileWriter>(std::move(writer));
}

}  // namespace

Result<std::unique_ptr<CaptureMovieWriter>> makeMovieFileWriter(
    const CaptureMovieSettings& settings) {
    // Screen movies go to the GPU's HEVC encoder when the machine has one that works at this
    // size. A hardware writer that still fails to start costs nothing but the choice: the
    // software writer replaces its file.
    if (settings.bitRate > 0) {
        auto node = media::hardwareHevcEncoder(settings.size.width, settings.size.height);
        if (node) {
            if (auto writer =
                    media::MovieWriter::create(settings.path, movieSettings(settings, *node))) {
                return wrap(std::move(writer.value()));
            }
        }
    }
    auto writer = media::MovieWriter::create(settings.path, movieSettings(settings, {}));
    if (!writer)
        return writer.error();
    return wrap(std::move(writer.value()));
}

}  // namespace vm
