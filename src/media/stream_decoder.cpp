#include "media/stream_decoder.h"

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
    if (int rc = av_seek_frame(input_.get(), stream_->index, ts, AVSEEK_FLAG_BACKWARD); rc < 0) {
        // Some files refuse a backward seek near the start; going to the beginning is
        // always right, only slower.
        if (int again =
                av_seek_frame(input_.get(), stream_->index, INT64_MIN, AVSEEK_FLAG_BACKWARD);
            again < 0) {
            return error(rc, texts_.seek);
        }
    }
    avcodec_flush_buffers(codec_.get());
    flushed_ = false;
    return {};
}

}  // namespace vm::media::av
