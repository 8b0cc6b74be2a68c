#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/serial_queue.h"
#include "base/uuid.h"
#include "platform/audio/audio_source.h"

namespace vm {

class VoiceoverTakeWriter;

// Error code of the recorder's own errors (domain "Vellomark").
inline constexpr int kVoiceoverRecorderErrorCode = 61;

// Records one narration take at a time from the desktop's default input (48 kHz mono) into
// a take file, measures the input level for the meter, watches for the microphone failing
// or going away, and hands back the take with the host time of its first sample, so the
// narration can be lined up with the video that started playing at a known host time.
//
// Threads: start(), stop() and cancel() block while they work and may be called from any
// thread except the recorder's own queues (the owner calls them off its UI thread).
// Microphone chunks are written on the data queue "com.vellomark.voiceover"; the sound
// stream is started and stopped on "com.vellomark.voiceover.session". onLevel and
// onInterruption are called on those queues, only while their take is still the active
// one; the owner hops to its own thread.
class VoiceoverRecorder {
  public:
    struct Take {
        std::filesystem::path path;
        double firstSampleHostTime = 0;  // monotonic seconds when the first sample was heard
        double duration = 0;             // seconds in the file, microphone and filled silence
    };

    // "The voiceover couldn’t start recording: " + reason.
    static Error cannotStart(const std::string& reason);
    static Error permissionDenied();
    static Error noMicrophone();
    // Whether a start() failure means the microphone could not be opened: access refused,
    // no microphone present, or the sound server unreachable or refusing the stream (and
    // not, say, a take file that could not be written).
    static bool refusesMicrophone(const Error& error);
    // Why a failure refusesMicrophone() accepts could not open the microphone: access was
    // refused, no microphone is connected, or the sound server could not be reached or
    // refused the stream.
    enum class MicrophoneRefusal { accessOff, noMicrophone, soundServer };
    static MicrophoneRefusal refusalOf(const Error& error);
    // Whether the microphone may be used. An X11 session asks nobody: always true.
    static bool requestAccess() { return true; }

    VoiceoverRecorder();
    ~VoiceoverRecorder();  // a take still active is cancelled and its file deleted
    VoiceoverRecorder(const VoiceoverRecorder&) = delete;
    VoiceoverRecorder& operator=(const VoiceoverRecorder&) = delete;

    // Set before start(). The raw peak, 0 … 1, at most once per 50 ms of sound.
    std::function<void(float level)> onLevel;
    // Set before start(). The first failure of a take: the stream failing, the microphone
    // going away, or the file failing. The take stays active until stop() or cancel().
    std::function<void(const Error& error)> onInterruption;

    // Starts a take into `path` (its folder made when missing) and returns once the
    // microphone stream runs. Fails with the errors above, or with cancellationError() when
    // stop() or cancel() took the take while it was starting.
    Result<void> start(const std::filesystem::path& path);
    // Ends the active take and keeps it; nothing when no take was active or nothing usable
    // was written (the file is then deleted).
    std::optional<Take> stop();
    // Ends the active take and deletes its file.
    void cancel();
    // Host seconds of the active take's first written sample, once there is one.
    std::optional<double> firstSampleHostTime() const;

  private:
    struct ActiveTake;

    bool isActive(const Uuid& id) const;
    std::shared_ptr<ActiveTake> claim(const std::optional<Uuid>& id);
    std::optional<Take> tearDown(const std::shared_ptr<ActiveTake>& take, bool keepFile);
    void take(const Uuid& id, const std::shared_ptr<const AudioChunk>& chunk);
    void meter(const AudioChunk& chunk, const Uuid& id);
    void interrupt(const Uuid& id, const Error& error, const std::string& reason);
    static void logGaps(const VoiceoverTakeWriter& writer);

    mutable std::mutex lock_;  // guards the next three
    std::shared_ptr<ActiveTake> active_;
    std::optional<double> firstSampleHostTime_;
    bool interruptionReported_ = false;

    // The data queue's own.
    std::optional<Uuid> feedID_;
    VoiceoverTakeWriter* feedFile_ = nullptr;
    bool accepting_ = false;
    float pendingPeak_ = 0;
    std::optional<int64_t> lastLevelNs_;

    // Declared last: they run what is still queued before the state above goes away.
    SerialQueue sessionQueue_{"com.vellomark.voiceover.session", "voiceover-ctl"};
    SerialQueue queue_{"com.vellomark.voiceover"};
};

}  // namespace vm
