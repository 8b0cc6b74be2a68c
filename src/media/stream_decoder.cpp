#include "media/stream_decoder.h"

#include <algorithm>
#include <cstdint>

#include "media/media_error.h"

namespace vm::media::av {

namespace {

bool isTrack(const AVStream* s, AVMediaType type) {
    return s->codecpar->codec_type == type && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// What a codec answers for a packet whose bytes are damaged: mostly "invalid data", and
// "not implemented" where the damage reads as a feature the codec does not support.
bool isDamage(int rc) {
    return rc == AVERROR_INVALIDDATA || rc == AVERROR_PATCHWELCOME;
}

// ts + by, held short of the ends of the range (whose lowest value means "no time")
// rather than wrapping: a damaged file's timestamps may lie anywhere.
int64_t shifted(int64_t ts, int64_t by) {
    int64_t out = 0;
    if (__builtin_add_overflow(ts, by, &out)) {
        return by < 0 ? INT64_MIN + 1 : INT64_MAX;
    }
    return std::max(out, INT64_MIN + 1);
}

}  // namespace

Result<StreamDecoder> StreamDecoder::open(const char* path, StreamDecoderOptions options) {
    auto input = openInput(path);
    if (!input) {
        return input.error();
    }
    StreamDecoder d;
    d.input_ = std::move(input.value());
    d.damaged_ = options.damaged;
    d.texts_ = options.texts;
    for (unsigned i = 0; i < d.input_->nb_streams; ++i) {
        AVStream* s = d.input_->streams[i];
        if (isTrack(s, options.type) &&
            (!options.trackIndex || *options.trackIndex == static_cast<int>(i))) {
            d.stream_ = s;
            break;
        }
    }
    if (!d.stream_) {
        return mediaError(MediaErrorCode::noSuchTrack, options.texts.noTrack);
    }
    for (unsigned i = 0; i < d.input_->nb_streams; ++i) {
        if (d.input_->streams[i] != d.stream_) {
            d.input_->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    // A start too far out for the track's time base (FFmpeg's rescaling then fails) is none.
    d.origin_ = av_rescale_q(movieStart(d.input_.get()), AV_TIME_BASE_Q, d.stream_->time_base);
    if (d.origin_ == AV_NOPTS_VALUE) {
        d.origin_ = 0;
    }
    d.keyFrameIndex_ = !hasRunningClock(d.input_.get());
    auto codec = openDecoder(d.stream_, options.threads);
    if (!codec) {
        return codec.error();
    }
    d.codec_ = std::move(codec.value());
    return d;
}

Result<bool> StreamDecoder::receive(AVFrame* frame) {
    for (;;) {
        int rc = avcodec_receive_frame(codec_.get(), frame);
        if (rc == 0) {
            return true;
        }
        if (rc == AVERROR_EOF) {
            return false;
        }
        if (rc != AVERROR(EAGAIN)) {
            return error(rc, texts_.decodeFrame);
        }
        if (flushed_) {
            return false;
        }
        rc = av_read_frame(input_.get(), packet_.get());
        if (rc == AVERROR_EOF) {
            flushed_ = true;
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        if (rc < 0) {
            return error(rc, texts_.read);
        }
        if (packet_->stream_index == stream_->index) {
            packetsCarryPts_ = packetsCarryPts_ || packet_->pts != AV_NOPTS_VALUE;
            // The codec, and every frame it hands out, counts from the movie's start.
            for (int64_t* ts : {&packet_->pts, &packet_->dts}) {
                if (*ts != AV_NOPTS_VALUE) {
                    *ts = shifted(*ts, -origin_);
                }
            }
            rc = avcodec_send_packet(codec_.get(), packet_.get());
        }
        av_packet_unref(packet_.get());
        bool skipped = isDamage(rc) && damaged_ == DamagedPackets::skip;
        if (rc < 0 && rc != AVERROR(EAGAIN) && !skipped) {
            return error(rc, texts_.decodePacket);
        }
    }
}

Result<void> StreamDecoder::seek(int64_t ts) {
    if (av_seek_frame(input_.get(), stream_->index, shifted(ts, origin_), AVSEEK_FLAG_BACKWARD) <
        0) {
        // Some files refuse a backward seek near the start (AVI refuses every time before
        // its first packet); going to the beginning is always right, only slower.
        return seekToStart();
    }
    flush();
    return {};
}

Result<void> StreamDecoder::seekToStart() {
    // A second before the first timestamp: a track whose pictures decode before they show
    // has its first key frame stamped before its first picture's time, and a demuxer that
    // searches by time (a transport stream) would land past it. AVI refuses any time
    // before its first packet: there the first timestamp itself.
    const int64_t first = firstTimestamp();
    const int64_t second =
        std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, stream_->time_base));
    if (av_seek_frame(input_.get(), stream_->index, shifted(first, -second), AVSEEK_FLAG_BACKWARD) <
        0) {
        if (int rc = av_seek_frame(input_.get(), stream_->index, first, AVSEEK_FLAG_BACKWARD);
            rc < 0) {
            return error(rc, texts_.seek);
        }
    }
    flush();
    return {};
}

int64_t StreamDecoder::firstTimestamp() const {
    if (stream_->start_time != AV_NOPTS_VALUE) {
        return stream_->start_time;
    }
    if (input_->start_time != AV_NOPTS_VALUE) {
        return av_rescale_q(input_->start_time, AV_TIME_BASE_Q, stream_->time_base);
    }
    return 0;
}

void StreamDecoder::flush() {
    avcodec_flush_buffers(codec_.get());
    flushed_ = false;
}

std::optional<int64_t> StreamDecoder::indexedKeyFrame(int64_t ts, bool after) const {
    if (!keyFrameIndex_) {
        return std::nullopt;
    }
    // The index belongs to the demuxer, which only reads it here.
    const AVIndexEntry* entry = avformat_index_get_entry_from_timestamp(
        stream_, shifted(ts, origin_), after ? 0 : AVSEEK_FLAG_BACKWARD);
    if (!entry) {
        return std::nullopt;
    }
    return shifted(entry->timestamp, -origin_);
}

}  // namespace vm::media::av
