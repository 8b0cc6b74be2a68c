#include "platform/media/av_util.h"

#include <cmath>
#include <mutex>
#include <string>

#include "platform/media/media_error.h"

namespace vm::media {

Error mediaError(MediaErrorCode code, std::string message) {
    return {kMediaErrorDomain, static_cast<int>(code), std::move(message), {}};
}

namespace av {

void quietLogs() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

FramePtr makeFrame() {
    return FramePtr(av_frame_alloc());
}

PacketPtr makePacket() {
    return PacketPtr(av_packet_alloc());
}

Error error(int averror, std::string_view what) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return {kFFmpegErrorDomain, averror, std::string(what) + ": " + text, {}};
}

Result<InputPtr> openInput(const char* path) {
    quietLogs();
    AVFormatContext* raw = nullptr;
    if (int rc = avformat_open_input(&raw, path, nullptr, nullptr); rc < 0) {
        return error(rc, std::string("Could not open ") + path);
    }
    InputPtr input(raw);
    if (int rc = avformat_find_stream_info(input.get(), nullptr); rc < 0) {
        return error(rc, std::string("Could not read the streams of ") + path);
    }
    return input;
}

Result<CodecPtr> openDecoder(const AVStream* stream, int threads) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        return mediaError(
            MediaErrorCode::unsupported,
            std::string("No decoder for ") + avcodec_get_name(stream->codecpar->codec_id));
    }
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (int rc = avcodec_parameters_to_context(ctx.get(), stream->codecpar); rc < 0) {
        return error(rc, "Could not set up the decoder");
    }
    ctx->pkt_timebase = stream->time_base;
    ctx->thread_count = threads;
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (int rc = avcodec_open2(ctx.get(), codec, nullptr); rc < 0) {
        return error(rc, "Could not open the decoder");
    }
    return ctx;
}

double seconds(int64_t ts, AVRational timeBase) {
    if (ts == AV_NOPTS_VALUE) {
        return std::nan("");
    }
    return static_cast<double>(ts) * av_q2d(timeBase);
}

}  // namespace av
}  // namespace vm::media
