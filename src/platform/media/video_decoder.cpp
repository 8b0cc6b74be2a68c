#include "platform/media/video_decoder.h"

#include <functional>

#include "platform/media/pixel_format.h"
#include "platform/media/stream_decoder.h"

namespace vm::media {

namespace {

// Ahead of the current frame by more than this, a seek is cheaper than decoding forward.
constexpr double kSeekAheadSeconds = 3.0;

constexpr av::StreamTexts kTexts{
    .noTrack = "The movie has no video track",
    .read = "Could not read the video",
    .decodeFrame = "Could not decode a video frame",
    .decodePacket = "Could not decode a video packet",
    .seek = "Could not seek in the video",
};

struct Decoded {
    VideoFrame frame;
    int64_t pts = 0;  // in the stream's time base
};

}  // namespace

struct VideoDecoder::State {
    explicit State(av::StreamDecoder decoder) : decoder(std::move(decoder)) {}

    av::StreamDecoder decoder;
    const AVStream* stream = decoder.stream();
    av::FramePtr frame = av::makeFrame();
    std::optional<Scaler> scaler;
    int64_t lastPts = AV_NOPTS_VALUE;
    std::optional<Decoded> current;    // the last frame handed out by frameAt
    std::optional<Decoded> lookahead;  // a frame decoded past the last asked time

    Result<std::optional<Decoded>> decodeNext();
    Result<VideoFrame> wrap(int64_t pts);
    Result<void> seekTo(int64_t pts);
    Result<std::optional<VideoFrame>> frameWhere(const std::function<bool(int64_t)>& atOrBefore,
                                                 double seconds);
};

Result<std::optional<Decoded>> VideoDecoder::State::decodeNext() {
    auto received = decoder.receive(frame.get());
    if (!received) {
        return received.error();
    }
    if (!received.value()) {
        return std::optional<Decoded>();
    }
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) {
        int64_t step = stream->avg_frame_rate.num > 0
                           ? av_rescale_q(1, av_inv_q(stream->avg_frame_rate), stream->time_base)
                           : 1;
        pts = lastPts == AV_NOPTS_VALUE ? 0 : lastPts + step;
    }
    lastPts = pts;
    auto wrapped = wrap(pts);
    av_frame_unref(frame.get());
    if (!wrapped) {
        return wrapped.error();
    }
    return std::optional<Decoded>(Decoded{std::move(wrapped.value()), pts});
}

Result<VideoFrame> VideoDecoder::State::wrap(int64_t pts) {
    double seconds = av::seconds(pts, stream->time_base);
    if (auto format = fromAv(frame->format)) {
        return VideoFrame::wrap(frame.get(), *format, seconds);
    }
    auto from = static_cast<AVPixelFormat>(frame->format);
    if (!scaler || !scaler->fits(from, frame->width, frame->height, AV_PIX_FMT_YUV420P,
                                 frame->width, frame->height)) {
        auto made =
            Scaler::make(from, frame->width, frame->height, frame->color_range == AVCOL_RANGE_JPEG,
                         AV_PIX_FMT_YUV420P, frame->width, frame->height);
        if (!made) {
            return made.error();
        }
        scaler = std::move(made.value());
    }
    av::FramePtr converted = av::makeFrame();
    converted->format = AV_PIX_FMT_YUV420P;
    converted->width = frame->width;
    converted->height = frame->height;
    if (int rc = av_frame_get_buffer(converted.get(), 0); rc < 0) {
        return av::error(rc, "Could not allocate a video frame");
    }
    av_frame_copy_props(converted.get(), frame.get());
    converted->color_range = AVCOL_RANGE_MPEG;
    scaler->run(frame->data, frame->linesize, converted->data, converted->linesize);
    return VideoFrame::wrap(converted.get(), PixelFormat::yuv420p, seconds);
}

Result<void> VideoDecoder::State::seekTo(int64_t pts) {
    if (auto sought = decoder.seek(pts); !sought) {
        return sought;
    }
    lastPts = AV_NOPTS_VALUE;
    current.reset();
    lookahead.reset();
    return {};
}

Result<std::optional<VideoFrame>> VideoDecoder::State::frameWhere(
    const std::function<bool(int64_t)>& atOrBefore, double seconds) {
    bool behind = current && !atOrBefore(current->pts);
    double currentSeconds = current ? av::seconds(current->pts, stream->time_base) : 0.0;
    bool farAhead = !current || seconds - currentSeconds > kSeekAheadSeconds;
    if (behind || (farAhead && !(lookahead && !atOrBefore(lookahead->pts)))) {
        int64_t target = static_cast<int64_t>(seconds / av_q2d(stream->time_base));
        if (auto sought = seekTo(target); !sought) {
            return sought.error();
        }
    }
    for (;;) {
        if (!lookahead) {
            auto next = decodeNext();
            if (!next) {
                return next.error();
            }
            if (!next.value()) {
                break;
            }
            lookahead = std::move(next.value());
        }
        if (!atOrBefore(lookahead->pts)) {
            break;
        }
        current = std::move(lookahead);
        lookahead.reset();
    }
    if (current) {
        return std::optional<VideoFrame>(current->frame);
    }
    if (lookahead) {
        return std::optional<VideoFrame>(lookahead->frame);
    }
    return std::optional<VideoFrame>();
}

VideoDecoder::VideoDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoDecoder::VideoDecoder(VideoDecoder&&) noexcept = default;
VideoDecoder& VideoDecoder::operator=(VideoDecoder&&) noexcept = default;
VideoDecoder::~VideoDecoder() = default;

Result<VideoDecoder> VideoDecoder::open(const std::filesystem::path& path,
                                        const VideoDecoderOptions& options) {
    auto decoder = av::StreamDecoder::open(path.c_str(), {.type = AVMEDIA_TYPE_VIDEO,
                                                          .trackIndex = options.trackIndex,
                                                          .threads = options.threads,
                                                          .damaged = av::DamagedPackets::fail,
                                                          .texts = kTexts});
    if (!decoder) {
        return decoder.error();
    }
    auto state = std::make_unique<State>(std::move(decoder.value()));
    return VideoDecoder(std::move(state));
}

Result<std::optional<VideoFrame>> VideoDecoder::next() {
    state_->current.reset();
    if (state_->lookahead) {
        VideoFrame frame = state_->lookahead->frame;
        state_->lookahead.reset();
        return std::optional<VideoFrame>(std::move(frame));
    }
    auto decoded = state_->decodeNext();
    if (!decoded) {
        return decoded.error();
    }
    if (!decoded.value()) {
        return std::optional<VideoFrame>();
    }
    return std::optional<VideoFrame>(std::move(decoded.value()->frame));
}

Result<std::optional<VideoFrame>> VideoDecoder::frameAt(double seconds) {
    AVRational tb = state_->stream->time_base;
    auto atOrBefore = [tb, seconds](int64_t pts) { return av::seconds(pts, tb) <= seconds + 1e-9; };
    return state_->frameWhere(atOrBefore, seconds);
}

Result<std::optional<VideoFrame>> VideoDecoder::frameAtTick(int64_t tick, int64_t ticksPerSecond) {
    AVRational tb = state_->stream->time_base;
    // pts · num / den ≤ tick / tps  ⇔  pts · num · tps ≤ tick · den, in 128 bits.
    auto atOrBefore = [tb, tick, ticksPerSecond](int64_t pts) {
        return static_cast<__int128>(pts) * tb.num * ticksPerSecond <=
               static_cast<__int128>(tick) * tb.den;
    };
    return state_->frameWhere(atOrBefore, static_cast<double>(tick) / ticksPerSecond);
}

}  // namespace vm::media
