#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/error.h"
#include "platform/serial_queue.h"

namespace vm {

// A piece of recorded sound: 48 kHz stereo, 32-bit float samples interleaved
// (left, right, left, …).
struct AudioChunk {
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    std::vector<float> samples;
    int64_t ptsNs = 0;  // monotonic clock: when the chunk's first sample was captured

    int64_t frameCount() const { return int64_t(samples.size()) / kChannels; }
};

// Where a recording takes its sound from.
enum class AudioInput {
    systemAudio,  // what the desktop plays: the monitor of the default output
    microphone,   // the default input
};

// Records one input until stopped.
class AudioSource {
  public:
    using ChunkHandler = std::function<void(std::shared_ptr<const AudioChunk>)>;

    virtual ~AudioSource() = default;
    // Starts recording. Chunks (about 10 ms each) are handed to `handler` on `queue`;
    // when kMaxQueued chunks already wait there, new ones are dropped rather than
    // waited for. Fails when the sound server does not answer or refuses the stream.
    // The queue must outlive stop().
    virtual Result<void> start(SerialQueue& queue, ChunkHandler handler) = 0;
    // Stops; chunks already queued still reach the handler. Idempotent.
    virtual void stop() = 0;

    static constexpr int kMaxQueued = 200;
};

// Error code of sound-server failures (domain "Vellomark").
inline constexpr int kAudioErrorCode = 5200;

// A source on the PulseAudio server (or PipeWire's Pulse server) of the session.
std::unique_ptr<AudioSource> makePulseAudioSource(AudioInput input);

}  // namespace vm
