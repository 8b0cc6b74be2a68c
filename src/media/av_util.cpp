#include "media/av_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

namespace {

// The samples an Opus decoder drops from the start of its track by itself: the pre-skip its
// header records (Matroska's CodecDelay says the same). Other decoders drop nothing unless
// the packets say so.
int64_t opusPreSkip(const AVCodecParameters* par) {
    if (par->codec_id != AV_CODEC_ID_OPUS || par->extradata_size < 12 ||
        std::memcmp(par->extradata, "OpusHead", 8) != 0) {
        return 0;
    }
    return par->extradata[10] | par->extradata[11] << 8;
}

// Where a sound track's first sample plays, as its decoder hands it out, and how much
// sound after that the encoder's start-up may fill, in AV_TIME_BASE units.
struct SoundStart {
    int64_t heard = 0;
    int64_t startUp = 0;
};

std::optional<SoundStart> soundStartOf(const AVStream* s) {
    const AVCodecParameters* par = s->codecpar;
    if (s->start_time == AV_NOPTS_VALUE || par->sample_rate <= 0) {
        return std::nullopt;
    }
    // The decoder moves its first frame's time by what it drops, rounded to the track's
    // time base as here.
    const int64_t dropped = opusPreSkip(par);
    const AVRational rate{1, par->codec_id == AV_CODEC_ID_OPUS ? 48000 : par->sample_rate};
    const int64_t first = s->start_time + av_rescale_q(dropped, rate, s->time_base);
    // The encoder's start-up as the file records it (CodecDelay, the pre-skip), or else at
    // most one of the codec's frames: an encoder primes an MDCT codec (AAC, MP3, AC-3) with
    // one frame or less, and a container that keeps no record of it stamps the sound that
    // much before the picture.
    const int64_t recorded = std::max<int64_t>(par->initial_padding, dropped);
    const int64_t startUp = recorded > 0 ? recorded : par->frame_size;
    return SoundStart{av_rescale_q(first, s->time_base, AV_TIME_BASE_Q),
                      av_rescale_q(startUp, rate, AV_TIME_BASE_Q)};
}

// One step of a time base in AV_TIME_BASE units: how far a timestamp may lie from the
// moment it stands for (a millisecond in Matroska and FLV).
int64_t stepOf(AVRational timeBase) {
    return av_rescale_q(1, timeBase, AV_TIME_BASE_Q);
}

// Where a movie starts whose container counts from the programme's start but cannot say when
// a track starts (movieStart).
int64_t startWithoutEditLists(const AVFormatContext* input) {
    const AVStream* picture = nullptr;
    const AVStream* soundTrack = nullptr;
    std::optional<SoundStart> sound;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* s = input->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !picture &&
            !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            picture = s;
        } else if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            auto start = soundStartOf(s);
            if (start && (!sound || start->heard < sound->heard)) {
                sound = start;
                soundTrack = s;
            }
        }
    }
    if (!picture) {
        return 0;
    }
    const int64_t first =
        picture->start_time == AV_NOPTS_VALUE
            ? 0
            : av_rescale_q(picture->start_time, picture->time_base, AV_TIME_BASE_Q);
    if (!sound) {
        // Nothing to lose before a silent movie's picture.
        return first > 0 && first < AV_TIME_BASE ? first : 0;
    }
    // A picture that comes after the sound by no more than the sound's start-up, give or
    // take a step of each clock, was put there by the muxer, which moves every track
    // alike (for a picture's reordering delay too) and so parts them by that start-up
    // only: the movie starts with its picture, and only the start-up goes. Any later
    // picture is late on purpose, and the movie keeps its sound from the first sample.
    const int64_t explained =
        sound->startUp + stepOf(picture->time_base) + stepOf(soundTrack->time_base);
    return std::max<int64_t>(0, first - sound->heard <= explained ? first : sound->heard);
}

}  // namespace

int64_t movieStart(const AVFormatContext* input) {
    if (!hasRunningClock(input)) {
        // QuickTime and MP4 say where each track starts (edit lists): a late picture there
        // is late on purpose, as in a recording whose first picture came after its sound.
        if (std::string_view(input->iformat->name).starts_with("mov,")) {
            return 0;
        }
        return startWithoutEditLists(input);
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
