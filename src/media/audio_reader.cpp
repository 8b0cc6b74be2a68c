#include "media/audio_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "media/media_error.h"
#include "media/stream_decoder.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace vm::media {

namespace {

// Decoding starts this far before a sought position so the codec's overlap is primed.
constexpr double kPrerollSeconds = 0.1;
// Further ahead than this, read() seeks rather than decoding through.
constexpr double kSeekAheadSeconds = 3.0;

// A run of decoded samples; startFrame counts output frames from the track's time zero.
struct AudioChunk {
    int64_t startFrame = 0;
    std::vector<float> samples;  // frames × channels, interleaved

    int64_t frames(int channels) const { return static_cast<int64_t>(samples.size()) / channels; }
};

}  // namespace

struct AudioReader::State {
    State(av::StreamDecoder decoder, AudioFormat format)
        : decoder(std::move(decoder)), format(format) {}

    ~State() { av_channel_layout_uninit(&inputLayout); }

    av::StreamDecoder decoder;
    AudioFormat format;
    av::SwrPtr swr;
    // What the resampler was built for: a frame that differs in any of these (a stream
    // switching from 5.1 to stereo mid-way) needs a new one.
    AVChannelLayout inputLayout{};
    int inputFormat = AV_SAMPLE_FMT_NONE;
    int inputRate = 0;
    // The output frame where the track's sound ends, known once decoding reached it.
    std::optional<int64_t> trackEnd;
    int64_t decodeFrom = 0;  // the output frame decoding last started for (0, or a seek's)
    av::FramePtr frame = av::makeFrame();
    bool drained = false;
    // Output position of the next converted sample, and the input position (at the
    // input rate) expected of the next decoded frame; unknown right after a seek.
    std::optional<int64_t> outPos;
    int64_t expectedInPos = 0;
    std::vector<float> buffer;  // decoded frames kept for read(), from bufferStart
    int64_t bufferStart = 0;
    bool bufferValid = false;
    // Frames from here to bufferStart hold no sound: decoding went through them without a
    // break (a gap in the track, or the stretch before its first sound) and found nothing.
    int64_t silentFrom = 0;
    bool atStart = true;  // opened and not yet moved: reading from the start needs no seek

    Result<void> makeResampler();
    Result<void> makeResampler(const AVChannelLayout& layout, int sampleFormat, int sampleRate);
    bool takes(const AVFrame* input) const {
        return input->format == inputFormat && input->sample_rate == inputRate &&
               av_channel_layout_compare(&input->ch_layout, &inputLayout) == 0;
    }
    Result<std::optional<AudioChunk>> decodeChunk();
    Result<std::optional<AudioChunk>> convert(const AVFrame* input);
    Result<std::optional<AudioChunk>> drain();
    Result<void> seekTo(int64_t frame);
    int64_t bufferEnd() const {
        return bufferStart + static_cast<int64_t>(buffer.size()) / format.channels;
    }
    // Copies what the buffer holds of the frames [startFrame, endFrame) to `out`, which
    // starts at startFrame.
    void copyOut(int64_t startFrame, int64_t endFrame, float* out) const;
};

void AudioReader::State::copyOut(int64_t startFrame, int64_t endFrame, float* out) const {
    const int ch = format.channels;
    int64_t from = std::max(startFrame, bufferStart);
    int64_t to = std::min(endFrame, bufferEnd());
    if (to > from) {
        std::memcpy(out + (from - startFrame) * ch, buffer.data() + (from - bufferStart) * ch,
                    static_cast<size_t>(to - from) * ch * sizeof(float));
    }
}

Result<void> AudioReader::State::makeResampler() {
    return makeResampler(inputLayout, inputFormat, inputRate);
}

Result<void> AudioReader::State::makeResampler(const AVChannelLayout& layout, int sampleFormat,
                                               int sampleRate) {
    if (&layout != &inputLayout) {
        if (int rc = av_channel_layout_copy(&inputLayout, &layout); rc < 0) {
            return av::error(rc, "Could not set up audio conversion");
        }
    }
    inputFormat = sampleFormat;
    inputRate = sampleRate;
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, format.channels);
    AVChannelLayout inLayout{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels == 0) {
        av_channel_layout_default(&inLayout, std::max(1, layout.nb_channels));
    } else if (int rc = av_channel_layout_copy(&inLayout, &layout); rc < 0) {
        return av::error(rc, "Could not set up audio conversion");
    }
    SwrContext* raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLT, format.sampleRate, &inLayout,
                                 static_cast<AVSampleFormat>(sampleFormat), sampleRate, 0, nullptr);
    swr.reset(raw);
    int inChannels = inLayout.nb_channels;
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (rc < 0) {
        return av::error(rc, "Could not set up audio conversion");
    }
    // Fixed matrices for the common cases: mono plays on both sides at full level, and
    // stereo folds to mono as the average, so levels never clip or drop by 3 dB.
    if (inChannels == 1 && format.channels == 2) {
        const double matrix[2] = {1.0, 1.0};
        swr_set_matrix(swr.get(), matrix, 1);
    } else if (inChannels == 2 && format.channels == 1) {
        const double matrix[2] = {0.5, 0.5};
        swr_set_matrix(swr.get(), matrix, 2);
    }
    if (rc = swr_init(swr.get()); rc < 0) {
        return av::error(rc, "Could not set up audio conversion");
    }
    return {};
}

Result<std::optional<AudioChunk>> AudioReader::State::convert(const AVFrame* input) {
    if (input->sample_rate <= 0 || input->nb_samples <= 0) {
        return std::optional<AudioChunk>();
    }
    const bool changed = !takes(input);
    if (changed) {
        if (auto made = makeResampler(input->ch_layout, input->format, input->sample_rate); !made) {
            return made.error();
        }
    }
    int64_t inPos =
        input->pts == AV_NOPTS_VALUE
            ? expectedInPos
            : av_rescale_q(input->pts, decoder.stream()->time_base, {1, input->sample_rate});
    if (changed || !outPos ||
        std::abs(inPos - expectedInPos) > av::kAudioGapSeconds * input->sample_rate) {
        // A (re)start, a gap or a new input format: the output position follows the track's
        // own time again.
        if (outPos && !changed) {
            if (auto made = makeResampler(); !made) {
                return made.error();
            }
        }
        outPos = av_rescale(inPos, format.sampleRate, input->sample_rate);
    }
    expectedInPos = inPos + input->nb_samples;
    int capacity = swr_get_out_samples(swr.get(), input->nb_samples);
    AudioChunk chunk;
    chunk.startFrame = *outPos;
    chunk.samples.resize(static_cast<size_t>(std::max(capacity, 0)) * format.channels);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(chunk.samples.data())};
    int made = swr_convert(swr.get(), out, capacity,
                           const_cast<const uint8_t**>(input->extended_data), input->nb_samples);
    if (made < 0) {
        return av::error(made, "Could not convert audio");
    }
    chunk.samples.resize(static_cast<size_t>(made) * format.channels);
    *outPos += made;
    return std::optional<AudioChunk>(std::move(chunk));
}

Result<std::optional<AudioChunk>> AudioReader::State::drain() {
    drained = true;
    if (!outPos) {
        // Nothing decoded from where decoding started to the end: no sound from there on.
        trackEnd = std::min(trackEnd.value_or(decodeFrom), decodeFrom);
        return std::optional<AudioChunk>();
    }
    int capacity = std::max(0, swr_get_out_samples(swr.get(), 0));
    AudioChunk chunk;
    chunk.startFrame = *outPos;
    chunk.samples.resize(static_cast<size_t>(capacity) * format.channels);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(chunk.samples.data())};
    int made = capacity > 0 ? swr_convert(swr.get(), out, capacity, nullptr, 0) : 0;
    *outPos += std::max(made, 0);
    trackEnd = *outPos;
    if (made <= 0) {
        return std::optional<AudioChunk>();
    }
    chunk.samples.resize(static_cast<size_t>(made) * format.channels);
    return std::optional<AudioChunk>(std::move(chunk));
}

Result<std::optional<AudioChunk>> AudioReader::State::decodeChunk() {
    for (;;) {
        auto received = decoder.receive(frame.get());
        if (!received) {
            return received.error();
        }
        if (!received.value()) {
            return drained ? Result<std::optional<AudioChunk>>(std::optional<AudioChunk>())
                           : drain();
        }
        auto chunk = convert(frame.get());
        av_frame_unref(frame.get());
        if (!chunk || (chunk.value() && !chunk.value()->samples.empty())) {
            return chunk;
        }
    }
}

Result<void> AudioReader::State::seekTo(int64_t target) {
    // A target near the start asks for a time before the first packet; the demuxer then
    // goes to the first packet and restores the codec's start padding, which a seek to a
    // later packet would lose.
    double seconds = static_cast<double>(target) / format.sampleRate - kPrerollSeconds;
    int64_t ts = static_cast<int64_t>(std::floor(seconds / av_q2d(decoder.stream()->time_base)));
    if (auto sought = decoder.seek(ts); !sought) {
        return sought;
    }
    drained = false;
    atStart = false;
    decodeFrom = std::max<int64_t>(target, 0);
    outPos.reset();
    buffer.clear();
    bufferValid = false;
    return makeResampler();
}

AudioReader::AudioReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioReader::AudioReader(AudioReader&&) noexcept = default;
AudioReader& AudioReader::operator=(AudioReader&&) noexcept = default;
AudioReader::~AudioReader() = default;

Result<AudioReader> AudioReader::open(const std::filesystem::path& path, AudioFormat format,
                                      std::optional<int> trackIndex) {
    if (format.sampleRate < 1 || format.channels < 1 || format.channels > 2) {
        return mediaError(MediaErrorCode::badArgument, "Audio output must be mono or stereo");
    }
    // Damaged packets are dropped (that stretch stays silent) rather than ending the read.
    auto decoder = av::StreamDecoder::open(path.c_str(), {.type = AVMEDIA_TYPE_AUDIO,
                                                          .trackIndex = trackIndex,
                                                          .threads = 1,
                                                          .damaged = av::DamagedPackets::skip,
                                                          .texts = av::kAudioStreamTexts});
    if (!decoder) {
        return decoder.error();
    }
    auto state = std::make_unique<State>(std::move(decoder.value()), format);
    const AVCodecContext* codec = state->decoder.codec();
    if (auto made = state->makeResampler(codec->ch_layout, codec->sample_fmt, codec->sample_rate);
        !made) {
        return made.error();
    }
    return AudioReader(std::move(state));
}

Result<void> AudioReader::read(int64_t startFrame, int64_t frameCount, float* out) {
    State& s = *state_;
    const int ch = s.format.channels;
    std::fill(out, out + frameCount * ch, 0.0f);
    if (s.trackEnd && startFrame >= *s.trackEnd) {
        return {};  // past the end of the sound: silence, with no seek and no decoding
    }
    int64_t endFrame = startFrame + frameCount;
    int64_t farAhead = static_cast<int64_t>(kSeekAheadSeconds * s.format.sampleRate);
    bool known = s.bufferValid || s.outPos || s.atStart;
    int64_t position = s.bufferValid ? s.silentFrom : s.outPos.value_or(0);
    int64_t reached = s.bufferValid ? s.bufferEnd() : position;
    bool before = known && startFrame < position;
    bool ahead = !known || startFrame > reached + farAhead;
    if (before || ahead) {
        if (auto sought = s.seekTo(startFrame); !sought) {
            return sought;
        }
    }
    while (!s.bufferValid || s.bufferEnd() < endFrame) {
        auto chunk = s.decodeChunk();
        if (!chunk) {
            return chunk.error();
        }
        if (!chunk.value()) {
            break;
        }
        AudioChunk& c = *chunk.value();
        if (!s.bufferValid || c.startFrame < s.bufferStart ||
            c.startFrame > s.bufferEnd() + farAhead) {
            // A new run: the first since decoding started (for decodeFrom, so what comes
            // before the chunk from there is silent), one that goes back in time, or one
            // after a long gap, which stays silent without being held as samples. The
            // request takes what it needs of the old run first.
            if (s.bufferValid) {
                s.copyOut(startFrame, endFrame, out);
            }
            s.silentFrom = !s.bufferValid                 ? std::min(s.decodeFrom, c.startFrame)
                           : c.startFrame < s.bufferStart ? c.startFrame
                                                          : s.bufferEnd();
            s.buffer = std::move(c.samples);
            s.bufferStart = c.startFrame;
            s.bufferValid = true;
            continue;
        }
        // Overlaps are cut and gaps filled with silence so the buffer stays one run.
        int64_t skip = std::max<int64_t>(0, s.bufferEnd() - c.startFrame);
        s.buffer.resize(
            static_cast<size_t>(std::max(s.bufferEnd(), c.startFrame) - s.bufferStart) * ch, 0.0f);
        if (skip < c.frames(ch)) {
            s.buffer.insert(s.buffer.end(), c.samples.begin() + skip * ch, c.samples.end());
        }
    }
    if (s.bufferValid) {
        s.copyOut(startFrame, endFrame, out);
        // Keep a little before the request so a slightly earlier read needs no seek.
        int64_t keepFrom =
            std::clamp(startFrame - s.format.sampleRate / 10, s.silentFrom, s.bufferEnd());
        if (keepFrom > s.bufferStart) {
            s.buffer.erase(s.buffer.begin(), s.buffer.begin() + (keepFrom - s.bufferStart) * ch);
            s.bufferStart = keepFrom;
        }
        s.silentFrom = keepFrom;
    }
    return {};
}

std::optional<int64_t> AudioReader::endFrame() const {
    return state_->trackEnd;
}

int64_t AudioReader::soundFrom(int64_t frame) const {
    const State& s = *state_;
    if (s.trackEnd && frame >= *s.trackEnd) {
        return std::numeric_limits<int64_t>::max();
    }
    if (s.bufferValid && frame >= s.silentFrom && frame < s.bufferStart) {
        return s.bufferStart;
    }
    return frame;
}

}  // namespace vm::media
