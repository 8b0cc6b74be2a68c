#pragma once

// Internal to the movie layer: one track of a file and its decoder, the read-send-receive
// loop the audio reader and the video decoder both stand on. Never included from a public
// header of the layer.

#include <optional>

#include "media/av_util.h"

namespace vm::media::av {

// What the decode loop does when the codec rejects a packet as damaged (invalid data, or
// what reads as a feature the codec does not support).
enum class DamagedPackets {
    fail,  // the read fails with FFmpeg's error
    skip,  // the packet is dropped and decoding goes on; its stretch yields nothing
};

// The texts of the errors a StreamDecoder reports; FFmpeg's own text follows each but noTrack.
struct StreamTexts {
    const char* noTrack;       // no (such) track of the type in the file
    const char* read;          // the file could not be read
    const char* decodeFrame;   // the codec failed while handing out a frame
    const char* decodePacket;  // the codec refused a packet
    const char* seek;          // the file could not be sought, not even to its start
};

// What the audio readers say of a sound track's failures.
inline constexpr StreamTexts kAudioStreamTexts{
    .noTrack = "The file has no audio track",
    .read = "Could not read the audio",
    .decodeFrame = "Could not decode audio",
    .decodePacket = "Could not decode audio",
    .seek = "Could not seek in the audio",
};
// A jump in a sound track's timestamps larger than this is a gap (or overlap), not jitter.
inline constexpr double kAudioGapSeconds = 0.010;

struct StreamDecoderOptions {
    AVMediaType type = AVMEDIA_TYPE_VIDEO;
    // Which track: a stream index of that type, or the first one when absent. Cover
    // pictures stored as video streams never count as tracks.
    std::optional<int> trackIndex;
    int threads = 0;  // decoding threads; 0 lets FFmpeg choose
    DamagedPackets damaged = DamagedPackets::fail;
    StreamTexts texts;
};

// Owns an opened file, reduced to one track (the others are discarded by the demuxer),
// and that track's decoder. One owner thread at a time; movable.
//
// Timestamps in and out (of frames, seeks and key frames) are in the track's time base and
// count from the movie's own start (movieStart), not from the file's zero.
class StreamDecoder {
  public:
    // Fails with FFmpeg's error for a file that cannot be opened or a track without a
    // decoder, and noSuchTrack (texts.noTrack) when there is no such track.
    static Result<StreamDecoder> open(const char* path, StreamDecoderOptions options);

    // Decodes the next frame into `frame` (which the caller unrefs when done with it),
    // reading and sending packets as the codec asks. True with a frame; false once the
    // codec is drained at the end of the file, and on every call after that until seek().
    Result<bool> receive(AVFrame* frame);

    // Moves the file to the key frame at or before `ts` (in the track's time base), or to
    // the track's start when the demuxer refuses that (see seekToStart), and empties the
    // codec.
    Result<void> seek(int64_t ts);

    // Moves the file to the track's first packet and empties the codec. Fails with the
    // demuxer's error (texts.seek) when the file cannot be sought at all.
    Result<void> seekToStart();

    // The time of the key frame at or before `ts` (the first one after it with `after`)
    // from the demuxer's index; nullopt when the index knows of none, or the container
    // keeps no index of key frames (hasRunningClock).
    std::optional<int64_t> indexedKeyFrame(int64_t ts, bool after) const;

    // Whether any packet of the track read so far carried a presentation time. AVI keeps
    // none for a stream whose pictures are reordered, only the decoding order.
    bool packetsCarryPts() const { return packetsCarryPts_; }

    const AVStream* stream() const { return stream_; }
    const AVCodecContext* codec() const { return codec_.get(); }

  private:
    StreamDecoder() = default;

    // The track's first timestamp in the file's own clock: where a seek to the start goes.
    int64_t firstTimestamp() const;
    void flush();

    InputPtr input_;
    CodecPtr codec_;
    AVStream* stream_ = nullptr;
    PacketPtr packet_ = makePacket();
    int64_t origin_ = 0;  // movieStart in the track's time base
    bool keyFrameIndex_ = true;
    DamagedPackets damaged_ = DamagedPackets::fail;
    StreamTexts texts_{};
    bool flushed_ = false;  // the end of the file has been sent to the codec
    bool packetsCarryPts_ = false;
};

}  // namespace vm::media::av
