#include "media/video_decoder.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>

#include "media/pixel_format.h"
#include "media/stream_decoder.h"

namespace vm::media {

namespace {

// Ahead of the current frame by more than this, a seek is cheaper than decoding forward
// (for files whose key frames the demuxer does not know).
constexpr double kSeekAheadSeconds = 3.0;
// A frame this many frames ahead of the decoder, with no key frame between, is at hand for
// a scrub: decoding up to it costs about as much as decoding a key frame alone.
constexpr double kNearFrames = 4;
// Seeks further back, a second and then twice as far each time, before one to the start.
constexpr int kMaxSeekTries = 8;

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

// The track's picture as it is shown: its stored size with the pixels' aspect applied (as a
// movie's size is measured), or nothing when the track does not say.
std::optional<std::pair<int, int>> displaySizeOf(const AVStream* stream) {
    const AVCodecParameters* par = stream->codecpar;
    if (par->width <= 0 || par->height <= 0) {
        return std::nullopt;
    }
    const AVRational sar = par->sample_aspect_ratio;
    const double aspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    const double width = std::round(par->width * aspect);
    if (!(width >= 1 && width <= 16384)) {
        return std::nullopt;
    }
    return std::pair{static_cast<int>(width), par->height};
}

}  // namespace

struct VideoDecoder::State {
    State(av::StreamDecoder decoder, size_t keepBytes)
        : decoder(std::move(decoder)), keepBytes(keepBytes) {}

    av::StreamDecoder decoder;
    const AVStream* stream = decoder.stream();
    // Every picture is handed out at this size, so that pictures stored with non-square
    // pixels, or of another size than the track's first, fill the recording's frame as
    // shown rather than as stored.
    const std::optional<std::pair<int, int>> displaySize = displaySizeOf(stream);
    av::FramePtr frame = av::makeFrame();
    std::optional<Scaler> scaler;
    int64_t lastPts = AV_NOPTS_VALUE;
    std::optional<Decoded> current;    // the last frame handed out by frameAt
    std::optional<Decoded> lookahead;  // a frame decoded past the last asked time
    // Frames decoded in a row, oldest first, ending with `current`; emptied by a seek.
    std::deque<Decoded> recent;
    size_t keepBytes = 0;

    void setCurrent(Decoded decoded);
    // The kept frame showing at the time, when the kept run covers it.
    std::optional<VideoFrame> recentAt(const std::function<bool(int64_t)>& atOrBefore) const;

    Result<std::optional<Decoded>> decodeNext();
    Result<VideoFrame> wrap(int64_t pts);
    Result<void> seekTo(int64_t pts);
    Result<void> seekToStart();
    // After a seek with this outcome: forgets the frames decoded before it.
    Result<void> afterSeek(Result<void> outcome);
    // Seeks so that decoding starts at or before the target and decodes the first frame
    // from there into `lookahead`.
    Result<void> seekBefore(const std::function<bool(int64_t)>& atOrBefore, int64_t targetPts);
    // The timestamp of the key frame at or before `pts` (after it with `after`), from the
    // demuxer's index; nullopt when there is none or the index is unknown.
    std::optional<int64_t> keyFrame(int64_t pts, bool after) const {
        return decoder.indexedKeyFrame(pts, after);
    }
    // The timestamp of the newest frame decoded: the frame the decoder goes on from.
    std::optional<int64_t> position() const {
        return lookahead ? std::optional(lookahead->pts)
               : current ? std::optional(current->pts)
                         : std::nullopt;
    }
    Result<std::optional<VideoFrame>> frameWhere(const std::function<bool(int64_t)>& atOrBefore,
                                                 int64_t targetPts,
                                                 const VideoDecoder::Interrupted& interrupted);
};

void VideoDecoder::State::setCurrent(Decoded decoded) {
    current = std::move(decoded);
    if (keepBytes == 0) {
        return;
    }
    recent.push_back(*current);
    // 4:2:0 and NV12 hold 1.5 bytes a pixel, BGRA 4.
    const size_t pixels =
        static_cast<size_t>(current->frame.width()) * static_cast<size_t>(current->frame.height());
    const size_t frameBytes =
        current->frame.format() == PixelFormat::bgra ? pixels * 4 : pixels * 3 / 2;
    size_t most = std::max<size_t>(2, keepBytes / std::max<size_t>(1, frameBytes));
    while (recent.size() > most) {
        recent.pop_front();
    }
}

std::optional<VideoFrame> VideoDecoder::State::recentAt(
    const std::function<bool(int64_t)>& atOrBefore) const {
    if (recent.empty() || !atOrBefore(recent.front().pts)) {
        return std::nullopt;
    }
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
        if (atOrBefore(it->pts)) {
            return it->frame;
        }
    }
    return std::nullopt;
}

Result<std::optional<Decoded>> VideoDecoder::State::decodeNext() {
    auto received = decoder.receive(frame.get());
    if (!received) {
        return received.error();
    }
    if (!received.value()) {
        return std::optional<Decoded>();
    }
    const int64_t step = stream->avg_frame_rate.num > 0
                             ? av_rescale_q(1, av_inv_q(stream->avg_frame_rate), stream->time_base)
                             : 1;
    int64_t pts = frame->best_effort_timestamp;
    if (!decoder.packetsCarryPts() && pts != AV_NOPTS_VALUE && pts == frame->pkt_dts) {
        // A track whose packets carry no presentation times (AVI with B-frames): the time is
        // that of the packet whose decoding let the picture out, which comes as many
        // pictures later as the codec holds back to put them in order.
        pts -= step * decoder.codec()->has_b_frames;
    }
    if (pts == AV_NOPTS_VALUE) {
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
    auto from = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(from);
    const bool yuv = desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
    // The composer and the encoders read 4:2:0 pictures at video levels, so a full-range
    // picture is brought to them here rather than read with the wrong levels later.
    const bool fullRange = from != AV_PIX_FMT_BGRA &&
                           (frame->color_range == AVCOL_RANGE_JPEG || from == AV_PIX_FMT_YUVJ420P);
    // Everything after the decoder reads YUV with the HD matrix, so a picture tagged with the
    // SD one is handed out as the colours it stands for. An untagged picture is read as HD,
    // as our own recordings are.
    const YuvMatrix matrix =
        yuv && (frame->colorspace == AVCOL_SPC_SMPTE170M || frame->colorspace == AVCOL_SPC_BT470BG)
            ? YuvMatrix::bt601
            : YuvMatrix::bt709;
    const bool colours = matrix == YuvMatrix::bt601;
    const int width = displaySize ? displaySize->first : frame->width;
    const int height = displaySize ? displaySize->second : frame->height;
    const bool resized = width != frame->width || height != frame->height;
    if (auto format = fromAv(frame->format); format && !fullRange && !colours && !resized) {
        return VideoFrame::wrap(frame.get(), *format, seconds);
    }
    const AVPixelFormat to = colours ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUV420P;
    // Every frame shown converted costs its conversion: the fast one takes a few percent of
    // the exact one's time.
    const Rounding rounding = colours ? Rounding::fast : Rounding::exact;
    if (!scaler ||
        !scaler->fits(from, frame->width, frame->height, to, width, height, matrix, rounding)) {
        auto made = Scaler::make(from, frame->width, frame->height, fullRange, to, width, height,
                                 matrix, rounding);
        if (!made) {
            return made.error();
        }
        scaler = std::move(made.value());
    }
    av::FramePtr converted = av::makeFrame();
    converted->format = to;
    converted->width = width;
    converted->height = height;
    if (int rc = av_frame_get_buffer(converted.get(), 0); rc < 0) {
        return av::error(rc, "Could not allocate a video frame");
    }
    av_frame_copy_props(converted.get(), frame.get());
    converted->sample_aspect_ratio = AVRational{1, 1};
    converted->color_range = colours ? AVCOL_RANGE_UNSPECIFIED : AVCOL_RANGE_MPEG;
    if (colours) {
        converted->colorspace = AVCOL_SPC_RGB;
    }
    scaler->run(frame->data, frame->linesize, converted->data, converted->linesize);
    return VideoFrame::wrap(converted.get(), colours ? PixelFormat::bgra : PixelFormat::yuv420p,
                            seconds);
}

Result<void> VideoDecoder::State::seekTo(int64_t pts) {
    return afterSeek(decoder.seek(pts));
}

Result<void> VideoDecoder::State::seekToStart() {
    return afterSeek(decoder.seekToStart());
}

Result<void> VideoDecoder::State::afterSeek(Result<void> outcome) {
    if (!outcome) {
        return outcome;
    }
    lastPts = AV_NOPTS_VALUE;
    current.reset();
    lookahead.reset();
    recent.clear();
    return {};
}

Result<void> VideoDecoder::State::seekBefore(const std::function<bool(int64_t)>& atOrBefore,
                                             int64_t targetPts) {
    // A demuxer without an index of key frames (a transport stream) may land past the key
    // frame before the target, and the codec then hands out nothing until the next one: the
    // first frame lies after the target, or there is none. Then the seek goes further back,
    // twice as far each time, and at last to the start.
    const int64_t second =
        std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, stream->time_base));
    int64_t back = 0;
    for (int tries = 0;; ++tries) {
        const bool start = targetPts - back <= 0 || tries == kMaxSeekTries;
        if (auto sought = start ? seekToStart() : seekTo(targetPts - back); !sought) {
            return sought;
        }
        auto first = decodeNext();
        if (!first) {
            return first.error();
        }
        if (start || (first.value() && atOrBefore(first.value()->pts))) {
            lookahead = std::move(first.value());
            return {};
        }
        back = back == 0 ? second : back * 2;
    }
}

Result<std::optional<VideoFrame>> VideoDecoder::State::frameWhere(
    const std::function<bool(int64_t)>& atOrBefore, int64_t targetPts,
    const VideoDecoder::Interrupted& interrupted) {
    bool behind = current && !atOrBefore(current->pts);
    if (behind) {
        if (auto kept = recentAt(atOrBefore)) {
            return std::optional<VideoFrame>(std::move(*kept));
        }
    }
    bool reached = lookahead && !atOrBefore(lookahead->pts);  // current is the answer
    bool seek = behind;
    if (!seek && !reached) {
        std::optional<int64_t> at = position();
        std::optional<int64_t> key = keyFrame(targetPts, false);
        if (!at) {
            seek = true;
        } else if (key) {
            // Decoding from a key frame past the decoder skips everything before it.
            seek = *key > *at;
        } else {
            seek = av::seconds(targetPts - *at, stream->time_base) > kSeekAheadSeconds;
        }
    }
    if (seek) {
        if (auto sought = seekBefore(atOrBefore, targetPts); !sought) {
            return sought.error();
        }
    }
    for (;;) {
        if (!lookahead) {
            if (current && interrupted && interrupted()) {
                break;
            }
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
        setCurrent(std::move(*lookahead));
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
    auto state = std::make_unique<State>(std::move(decoder.value()), options.keepRecentBytes);
    return VideoDecoder(std::move(state));
}

Result<std::optional<VideoFrame>> VideoDecoder::next() {
    state_->current.reset();
    state_->recent.clear();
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

namespace {

// The tick's time in the stream's time base, rounded down.
int64_t ptsOfTick(int64_t tick, int64_t ticksPerSecond, AVRational tb) {
    return static_cast<int64_t>(static_cast<__int128>(tick) * tb.den /
                                (static_cast<__int128>(ticksPerSecond) * tb.num));
}

// Containers that keep milliseconds (Matroska, WebM, FLV) store a frame due at 66.67 ms as
// 67 ms; compared exactly, it would miss the tick it is due on and show a tick late, one
// frame in three at 30 fps. A frame up to half a step of the time base after a time (the
// most rounding moves it) belongs to that time; never more than half a millisecond, so that
// in a time base as coarse as the frame rate the next frame stays the next.
constexpr int64_t kMostSlackPerSecond = 2000;  // half a millisecond: 1 / 2000 s

std::function<bool(int64_t)> atOrBeforeTick(int64_t tick, int64_t ticksPerSecond, AVRational tb) {
    // pts · num / den ≤ tick / tps + min(num / 2den, 1 / 2000)
    //   ⇔  2000 · pts · num · tps ≤ 2000 · tick · den + min(1000 · num · tps, den · tps),
    // in 128 bits.
    const __int128 slack = std::min(static_cast<__int128>(1000) * tb.num * ticksPerSecond,
                                    static_cast<__int128>(tb.den) * ticksPerSecond);
    const __int128 limit = static_cast<__int128>(kMostSlackPerSecond) * tick * tb.den + slack;
    return [tb, ticksPerSecond, limit](int64_t pts) {
        return static_cast<__int128>(kMostSlackPerSecond) * pts * tb.num * ticksPerSecond <= limit;
    };
}

}  // namespace

Result<std::optional<VideoFrame>> VideoDecoder::frameAt(double seconds,
                                                        const Interrupted& interrupted) {
    AVRational tb = state_->stream->time_base;
    const double slack = std::min(av_q2d(tb) / 2, 1.0 / kMostSlackPerSecond);
    auto atOrBefore = [tb, seconds, slack](int64_t pts) {
        return av::seconds(pts, tb) <= seconds + slack + 1e-9;
    };
    return state_->frameWhere(atOrBefore, static_cast<int64_t>(seconds / av_q2d(tb) + 1e-6),
                              interrupted);
}

Result<std::optional<VideoFrame>> VideoDecoder::frameAtTick(int64_t tick, int64_t ticksPerSecond,
                                                            const Interrupted& interrupted) {
    AVRational tb = state_->stream->time_base;
    return state_->frameWhere(atOrBeforeTick(tick, ticksPerSecond, tb),
                              ptsOfTick(tick, ticksPerSecond, tb), interrupted);
}

Result<VideoDecoder::Quick> VideoDecoder::quickFrameAtTick(int64_t tick, int64_t low, int64_t high,
                                                           int64_t ticksPerSecond) {
    State& s = *state_;
    AVRational tb = s.stream->time_base;
    auto atOrBefore = atOrBeforeTick(tick, ticksPerSecond, tb);
    int64_t target = ptsOfTick(tick, ticksPerSecond, tb);
    auto exact = [&]() -> Result<Quick> {
        auto frame = s.frameWhere(atOrBefore, target, {});
        if (!frame) {
            return frame.error();
        }
        return Quick{std::move(frame.value()), true};
    };
    if (s.current && !atOrBefore(s.current->pts)) {
        if (auto kept = s.recentAt(atOrBefore)) {
            return Quick{std::move(*kept), true};
        }
    }
    std::optional<int64_t> at = s.position();
    std::optional<int64_t> before = s.keyFrame(target, false);
    if (at && atOrBefore(*at) && (!before || *before <= *at)) {
        AVRational rate =
            s.stream->avg_frame_rate.num > 0 ? s.stream->avg_frame_rate : AVRational{30, 1};
        if (av::seconds(target - *at, tb) <= kNearFrames / av_q2d(rate)) {
            return exact();
        }
    }
    if (s.current && atOrBefore(s.current->pts) && s.lookahead && !atOrBefore(s.lookahead->pts)) {
        return exact();
    }
    int64_t first = ptsOfTick(low, ticksPerSecond, tb);
    int64_t last = ptsOfTick(high, ticksPerSecond, tb);
    std::optional<int64_t> after = s.keyFrame(target, true);
    auto usable = [&](std::optional<int64_t> key) { return key && *key >= first && *key <= last; };
    std::optional<int64_t> key;
    if (usable(before) && usable(after)) {
        key = target - *before <= *after - target ? before : after;
    } else if (usable(before)) {
        key = before;
    } else if (usable(after)) {
        key = after;
    }
    if (!key) {
        return exact();
    }
    if (auto sought = s.seekTo(*key); !sought) {
        return sought.error();
    }
    auto decoded = s.decodeNext();
    if (!decoded) {
        return decoded.error();
    }
    if (!decoded.value()) {
        return exact();
    }
    s.setCurrent(std::move(*decoded.value()));
    return Quick{s.current->frame, atOrBefore(s.current->pts) && s.current->pts >= target};
}

}  // namespace vm::media
