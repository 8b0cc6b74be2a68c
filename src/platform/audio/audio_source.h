#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/serial_queue.h"

namespace vm {

// A piece of recorded sound: 48 kHz, 32-bit float samples, stereo interleaved (left,
// right, left, …) unless the source was opened for mono.
struct AudioChunk {
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    std::vector<float> samples;
    int64_t ptsNs = 0;  // monotonic clock: when the chunk's first sample was captured
    int channels = kChannels;

    int64_t frameCount() const { return int64_t(samples.size()) / channels; }
};

// Where a recording takes its sound from.
enum class AudioInput {
    systemAudio,  // what the desktop plays: the monitor of the default output
    microphone,   // the default input
};

// Why a running stream ended without being stopped.
enum class AudioStreamFailure {
    deviceRemoved,  // the source went away (unplugged, its module unloaded)
    failed,         // the stream or the connection to the sound server broke
};

struct AudioSourceOptions {
    int channels = AudioChunk::kChannels;  // 1 or 2
    // Microphone only: refuse to start (kNoMicrophoneErrorCode) when the default input is
    // missing or is only the monitor of an output, which is what the server falls back to
    // when no microphone is connected.
    bool requireInputDevice = false;
    // Called once, on the sound thread, when the stream ends without stop(); chunks queued
    // before still reach the handler. Must not call stop() itself.
    std::function<void(AudioStreamFailure, const Error&)> onFailure;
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
    // Stops once the sound heard up to `momentNs` (monotonic) has been handed on. A source
    // delivers what it hears after a delay (a second and more for a busy server or a
    // wireless headset), so it reads on for at most its reported latency plus
    // kStopMarginNs, less when the stream ends first. Returns when the last sound handed on
    // ends (monotonic ns), which falls short of `momentNs` by what never came; nothing
    // when no sound came at all.
    virtual std::optional<int64_t> stopAt(int64_t momentNs) = 0;
    // When the first sound this running stream gives was heard (monotonic ns). A source's
    // sound from the moment its stream runs is on its way, however late it reaches us (a
    // second and more from some), and comes stamped with its time: that moment is returned
    // at once. The monitor of an output is the exception: the output takes its sound ahead
    // of playing it, and what it took before the stream opened never reaches the stream,
    // so its first sound may lie ahead by up to the output's latency; that sound is waited
    // for (at most that latency and kStopMarginNs). Nothing when it did not come in time.
    virtual std::optional<int64_t> awaitFirstSound() = 0;
    // The name people know the recorded device by, once started; empty when unknown.
    virtual std::string deviceName() const = 0;

    static constexpr int kMaxQueued = 200;
    static constexpr int64_t kStopMarginNs = 300'000'000;
    // However long a source says its sound takes, a stop waits no longer than this.
    static constexpr int64_t kMaxStopWaitNs = 5'000'000'000;
};

// Error code of sound-server failures (domain "Vellomark").
inline constexpr int kAudioErrorCode = 5200;
// Error code of a microphone recording refused because no microphone is connected.
inline constexpr int kNoMicrophoneErrorCode = 5201;

// A source on the PulseAudio server (or PipeWire's Pulse server) of the session.
std::unique_ptr<AudioSource> makePulseAudioSource(AudioInput input,
                                                  AudioSourceOptions options = {});

}  // namespace vm
