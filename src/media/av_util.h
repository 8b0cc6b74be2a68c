#pragma once

// Internal to the movie layer: owning wrappers of FFmpeg's handles and error helpers.
// Never included from a public header of the layer.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string_view>

#include "base/error.h"

namespace vm::media::av {

struct InputDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;

// Silences FFmpeg's own console messages (the layer reports errors itself); called before
// opening anything.
void quietLogs();

FramePtr makeFrame();
PacketPtr makePacket();

// An FFmpeg failure as our error: domain "FFmpeg", FFmpeg's code, "<what>: <FFmpeg's text>".
Error error(int averror, std::string_view what);

// Opens a file for reading and reads its stream information. An MP4/QuickTime file whose
// last top-level box is cut short (a fragmented movie whose writer died mid-fragment) opens
// as if it ended before that box when FFmpeg refuses it whole. Anything but a regular file
// (a FIFO, a device) is refused before FFmpeg opens it.
Result<InputPtr> openInput(const char* path);

// Whether the container's timestamps are a clock that was already running when the
// recording began (MPEG transport and program streams, ...: FFmpeg marks them as allowing
// timestamp jumps), rather than counting from the programme's start (MP4/QuickTime,
// Matroska, ...). Such containers keep no index either: what FFmpeg gathers while seeking
// in them takes every packet it meets for a key frame.
bool hasRunningClock(const AVFormatContext* input);

// Where the movie's own time starts, in AV_TIME_BASE units of the file's timestamps: every
// track's times are taken from there, so its picture and sound stay in step. A container
// that counts from the programme's start starts at 0 (what comes before 0 in such a file is
// a codec's start-up, not the programme). Where the container cannot say when a track
// starts (all but QuickTime and MP4, whose edit lists do), a movie with sound starts at the
// first sample its decoder hands out (after Opus's pre-skip), unless its first picture
// comes after that by no more than the sound's start-up (the recorded codec delay, or one
// frame of the codec where none is recorded, give or take a step of each clock): muxers
// part the tracks by that much (FLV, Matroska, WebM), and the movie starts with its
// picture. A later picture is late on purpose and every sample before it is kept; so is a
// late track in an MP4. A silent movie starts at its first picture when that comes less
// than a second after 0. One with a running clock starts at its earliest timestamp, which
// lies before 0 when the clock wrapped soon after the recording began.
int64_t movieStart(const AVFormatContext* input);

// A decoder for one stream of an opened input. threads: 0 lets FFmpeg choose.
Result<CodecPtr> openDecoder(const AVStream* stream, int threads);

// Seconds of a timestamp in a time base; NaN for AV_NOPTS_VALUE.
double seconds(int64_t ts, AVRational timeBase);

}  // namespace vm::media::av
