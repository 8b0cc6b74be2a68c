#include "media/av_util.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_io.h"
#include "media/media_error.h"

namespace vm::media {

Error mediaError(MediaErrorCode code, std::string message) {
    return {kMediaErrorDomain, static_cast<int>(code), std::move(message), {}};
}

bool isDamagedData(const Error& error) {
    return error.domain == kFFmpegErrorDomain &&
           (error.code == AVERROR_INVALIDDATA || error.code == AVERROR_PATCHWELCOME);
}

bool isCutShort(const Error& error) {
    return error.domain == kFFmpegErrorDomain && error.code == AVERROR_EOF;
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

namespace {

Result<InputPtr> openUrl(const char* url, const char* path) {
    AVFormatContext* raw = nullptr;
    if (int rc = avformat_open_input(&raw, url, nullptr, nullptr); rc < 0) {
        return error(rc, std::string("Could not open ") + path);
    }
    InputPtr input(raw);
    if (int rc = avformat_find_stream_info(input.get(), nullptr); rc < 0) {
        return error(rc, std::string("Could not read the streams of ") + path);
    }
    return input;
}

uint64_t bigEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Where the complete top-level boxes of an MP4/QuickTime file end, when a box after them
// is cut short; nullopt when every box is whole or the file is no box file at all.
std::optional<uint64_t> endOfCompleteBoxes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(path, ec);
    uint64_t at = 0;
    while (in && !ec && at < size) {
        unsigned char header[16];
        uint64_t headerSize = 8;
        if (size - at < 8 || !in.seekg(static_cast<std::streamoff>(at)) ||
            !in.read(reinterpret_cast<char*>(header), 8)) {
            break;
        }
        uint64_t box = bigEndian(header, 4);
        if (box == 1) {
            headerSize = 16;
            if (size - at < 16 || !in.read(reinterpret_cast<char*>(header + 8), 8)) {
                break;
            }
            box = bigEndian(header + 8, 8);
        }
        if (box == 0) {
            return std::nullopt;  // the last box, running to the end of the file
        }
        if (box < headerSize) {
            return std::nullopt;
        }
        if (box > size - at) {
            break;
        }
        at += box;
    }
    return at > 0 && at < size && !ec ? std::optional(at) : std::nullopt;
}

}  // namespace

Result<InputPtr> openInput(const char* path) {
    // FFmpeg would wait for ever on a FIFO nobody writes and read a device without end.
    if (auto regular = requireRegularFile(path); !regular)
        return regular.error();
    quietLogs();
    auto input = openUrl(path, path);
    if (input) {
        return input;
    }
    // A fragmented movie whose writer died while writing a fragment's header ends in a
    // partial box, and FFmpeg refuses the whole file for it. Everything before that box is
    // whole: open the file as if it ended there.
    if (auto end = endOfCompleteBoxes(path)) {
        std::string whole =
            "subfile,,start,0,end," + std::to_string(*end) + ",,:file:" + std::string(path);
        if (auto kept = openUrl(whole.c_str(), path)) {
            return kept;
        }
    }
    return input;
}

bool hasRunningClock(const AVFormatContext* input) {
    return (input->iformat->flags & AVFMT_TS_DISCONT) != 0;
}

int64_t movieStart(const AVFormatContext* input) {
    if (!hasRunningClock(input)) {
        // QuickTime and MP4 say where each track starts (edit lists): a late picture there
        // is late on purpose, as in a recording whose first picture came after its sound.
        if (std::string_view(input->iformat->name).starts_with("mov,")) {
            return 0;
        }
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVStream* s = input->streams[i];
            if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
                (s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                continue;
            }
            const int64_t first = s->start_time == AV_NOPTS_VALUE
                                      ? 0
                                      : av_rescale_q(s->start_time, s->time_base, AV_TIME_BASE_Q);
            return first > 0 && first < AV_TIME_BASE ? first : 0;
        }
        return 0;
    }
    if (input->start_time == AV_NOPTS_VALUE) {
        return 0;
    }
    // A clock that was about to wrap when the recording began (33 bits of 90 kHz in a
    // transport stream) gives its first packets times before 0: they are the programme's
    // start all the same.
    return input->start_time;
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
