#include "capture/capture_writer.h"
#include "platform/audio/audio_source.h"
#include "platform/media/movie_writer.h"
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
    Result<void> finish() override { return writer_.finish(); }

  private:
    media::MovieWriter writer_;
};

}  // namespace

Result<std::unique_ptr<CaptureMovieWriter>> makeMovieFileWriter(
    const CaptureMovieSettings& settings) {
    media::MovieWriterSettings movie;
    movie.container = media::Container::mov;
    movie.fragmented = true;
    media::VideoTrackSettings video;
    video.codec = media::VideoCodec::h264;
    video.width = settings.size.width;
    video.height = settings.size.height;
    video.frameRate = settings.frameRate;
    video.bitRate = settings.bitRate;
    video.keyFrameInterval = settings.keyFrameInterval;
    // Screen recordings must keep up with 60 frames a second on two cores while the
    // desktop is in use; a bit-rate-less (webcam) movie can afford a slower preset.
    video.preset = settings.bitRate > 0 ? "ultrafast" : "veryfast";
    movie.video = video;
    for (int i = 0; i < settings.audioTracks; ++i) {
        movie.audio.push_back({AudioChunk::kSampleRate, AudioChunk::kChannels, 192'000});
    }
    auto writer = media::MovieWriter::create(settings.path, movie);
    if (!writer)
        return writer.error();
    return std::unique_ptr<CaptureMovieWriter>(new MovieFileWriter(std::move(writer.value())));
}

}  // namespace vm
