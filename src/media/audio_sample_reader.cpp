#include "media/audio_sample_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "media/media_error.h"
#include "media/stream_decoder.h"

namespace vm::media {

namespace {

// Sample i of channel c of a decoded frame as a float in -1 ... 1.
template <typename T>
float sampleAt(const AVFrame* frame, bool planar, int channels, int c, int i) {
    const T* data = planar ? reinterpret_cast<const T*>(frame->extended_data[c])
                           : reinterpret_cast<const T*>(frame->extended_data[0]);
    const T value = planar ? data[i] : data[static_cast<ptrdiff_t>(i) * channels + c];
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
        return static_cast<float>(value);
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        return (static_cast<float>(value) - 128.0f) / 128.0f;
    } else if constexpr (std::is_same_v<T, int16_t>) {
        return static_cast<float>(value) / 32768.0f;
    } else {
        return static_cast<float>(static_cast<double>(value) / 2147483648.0);
    }
}

// The frame's samples folded to mono (the average of its channels) into `out`.
template <typename T>
void foldToMono(const AVFrame* frame, bool planar, int channels, std::vector<float>& out) {
    const int count = frame->nb_samples;
    out.assign(static_cast<size_t>(count), 0.0f);
    const float scale = 1.0f / static_cast<float>(channels);
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < count; ++i) {
            out[static_cast<size_t>(i)] += sampleAt<T>(frame, planar, channels, c, i);
        }
    }
    if (channels > 1) {
        for (float& sample : out) {
            sample *= scale;
        }
    }
}

// As foldToMono for any sample format; false for one this reader does not know.
bool fold(const AVFrame* frame, std::vector<float>& out) {
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int channels = std::max(1, frame->ch_layout.nb_channels);
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_FLT:
            foldToMono<float>(frame, planar, channels, out);
            return true;
        case AV_SAMPLE_FMT_DBL:
            foldToMono<double>(frame, planar, channels, out);
            return true;
        case AV_SAMPLE_FMT_S16:
            foldToMono<int16_t>(frame, planar, channels, out);
            return true;
        case AV_SAMPLE_FMT_S32:
            foldToMono<int32_t>(frame, planar, channels, out);
            return true;
        case AV_SAMPLE_FMT_U8:
            foldToMono<uint8_t>(frame, planar, channels, out);
            return true;
        default:
            return false;
    }
}

}  // namespace

struct AudioSampleReader::State {
    explicit State(av::StreamDecoder decoder) : decoder(std::move(decoder)) {}

    av::StreamDecoder decoder;
    av::FramePtr frame = av::makeFrame();
    std::vector<float> samples;
    // Where the run before ended, at its rate; none before the first.
    std::optional<int64_t> expected;
    int expectedRate = 0;
};

AudioSampleReader::AudioSampleReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioSampleReader::AudioSampleReader(AudioSampleReader&&) noexcept = default;
AudioSampleReader& AudioSampleReader::operator=(AudioSampleReader&&) noexcept = default;
AudioSampleReader::~AudioSampleReader() = default;

Result<AudioSampleReader> AudioSampleReader::open(const std::filesystem::path& path,
                                                  std::optional<int> trackIndex) {
    auto decoder = av::StreamDecoder::open(path.c_str(), {.type = AVMEDIA_TYPE_AUDIO,
                                                          .trackIndex = trackIndex,
                                                          .threads = 1,
                                                          .damaged = av::DamagedPackets::skip,
                                                          .texts = av::kAudioStreamTexts});
    if (!decoder) {
        return decoder.error();
    }
    return AudioSampleReader(std::make_unique<State>(std::move(decoder.value())));
}

Result<void> AudioSampleReader::seek(double seconds) {
    State& s = *state_;
    const auto ts = static_cast<int64_t>(
        std::floor(std::max(0.0, seconds) / av_q2d(s.decoder.stream()->time_base)));
    s.expected.reset();
    return s.decoder.seek(ts);
}

Result<std::optional<AudioSampleReader::Run>> AudioSampleReader::next() {
    State& s = *state_;
    for (;;) {
        av_frame_unref(s.frame.get());
        auto received = s.decoder.receive(s.frame.get());
        if (!received) {
            return received.error();
        }
        if (!received.value()) {
            return std::optional<Run>();
        }
        const AVFrame* frame = s.frame.get();
        const int rate = frame->sample_rate;
        if (rate <= 0 || frame->nb_samples <= 0 || !fold(frame, s.samples)) {
            continue;
        }
        const bool sameRate = s.expected && s.expectedRate == rate;
        int64_t start = frame->pts == AV_NOPTS_VALUE
                            ? (sameRate ? *s.expected : 0)
                            : av_rescale_q(frame->pts, s.decoder.stream()->time_base, {1, rate});
        if (sameRate && std::abs(start - *s.expected) <= av::kAudioGapSeconds * rate) {
            start = *s.expected;
        }
        s.expected = start + frame->nb_samples;
        s.expectedRate = rate;
        return std::optional<Run>(Run{start, rate, s.samples});
    }
}

}  // namespace vm::media
