#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pulse/pulseaudio.h>

#include "platform/audio/audio_source.h"
#include "platform/monotonic_clock.h"

namespace vm {

namespace {

class PulseAudioSource final : public AudioSource {
  public:
    explicit PulseAudioSource(AudioInput input) : input_(input) {}
    ~PulseAudioSource() override { stop(); }

    Result<void> start(SerialQueue& queue, ChunkHandler handler) override;
    void stop() override;

  private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, size_t bytes, void* self);
    Error failure(const std::string& what);
    Result<void> connect();
    void read();
    void deliver(std::shared_ptr<AudioChunk> chunk);
    int64_t stampChunk(int64_t measuredNs, int64_t frames);

    AudioInput input_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    SerialQueue* queue_ = nullptr;
    ChunkHandler handler_;
    std::shared_ptr<std::atomic<int>> queued_ = std::make_shared<std::atomic<int>>(0);
    // The clock of the stream: where its current run started and how many frames it has
    // delivered since. Touched only on the sound thread.
    int64_t runStartNs_ = -1;
    int64_t runFrames_ = 0;
};

void PulseAudioSource::onContextState(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseAudioSource*>(self)->loop_, 0);
}

void PulseAudioSource::onStreamState(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseAudioSource*>(self)->loop_, 0);
}

void PulseAudioSource::onRead(pa_stream*, size_t, void* self) {
    static_cast<PulseAudioSource*>(self)->read();
}

Error PulseAudioSource::failure(const std::string& what) {
    int code = context_ ? pa_context_errno(context_) : PA_ERR_UNKNOWN;
    return Error::make(kAudioErrorCode, what + ": " + pa_strerror(code));
}

Result<void> PulseAudioSource::start(SerialQueue& queue, ChunkHandler handler) {
    stop();
    queue_ = &queue;
    handler_ = std::move(handler);
    loop_ = pa_threaded_mainloop_new();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Vellomark");
    pa_context_set_state_callback(context_, onContextState, this);
    pa_threaded_mainloop_lock(loop_);
    Result<void> connected = pa_threaded_mainloop_start(loop_) < 0
                                 ? Result<void>(failure("Could not start the sound thread"))
                                 : connect();
    pa_threaded_mainloop_unlock(loop_);
    if (!connected)
        stop();
    return connected;
}

// Runs with the main loop locked.
Result<void> PulseAudioSource::connect() {
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return failure("Could not reach the sound server");
    }
    for (;;) {
        pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            return failure("Could not reach the sound server");
        pa_threaded_mainloop_wait(loop_);
    }
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, AudioChunk::kSampleRate, AudioChunk::kChannels};
    stream_ = pa_stream_new(context_, "Vellomark recording", &spec, nullptr);
    if (!stream_)
        return failure("Could not make a recording stream");
    pa_stream_set_state_callback(stream_, onStreamState, this);
    pa_stream_set_read_callback(stream_, onRead, this);
    // About 10 ms a fragment keeps the time stamps close to when the sound was heard.
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = uint32_t(pa_usec_to_bytes(10'000, &spec));
    const char* device = input_ == AudioInput::systemAudio ? "@DEFAULT_MONITOR@" : nullptr;
    auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                   PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(stream_, device, &attr, flags) < 0) {
        return failure("Could not record from the sound server");
    }
    for (;;) {
        pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY)
            return {};
        if (!PA_STREAM_IS_GOOD(state))
            return failure("The sound server refused the recording");
        pa_threaded_mainloop_wait(loop_);
    }
}

// On the sound thread, with the main loop locked.
void PulseAudioSource::read() {
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream_) > 0) {
        if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0)
            return;
        int64_t now = monotonicNanoseconds();
        auto chunk = std::make_shared<AudioChunk>();
        chunk->samples.resize(bytes / sizeof(float));
        // A hole in the stream (data == nullptr) is silence of that length.
        if (data)
            std::memcpy(chunk->samples.data(), data, chunk->samples.size() * sizeof(float));
        pa_stream_drop(stream_);
        // The last sample was captured `latency` ago; the first one a chunk earlier.
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream_, &latency, &negative) < 0 || negative)
            latency = 0;
        int64_t length = chunk->frameCount() * 1'000'000'000 / AudioChunk::kSampleRate;
        chunk->ptsNs = stampChunk(now - int64_t(latency) * 1000 - length, chunk->frameCount());
        deliver(std::move(chunk));
    }
}

// The latency the server reports jitters by several milliseconds from read to read, so
// stamping every chunk with its own measurement would make times run backwards and leave
// gaps or overlaps in the written track. Audio is continuous: times advance by the frames
// delivered, and only a real break (a stall, a suspended source) moves the clock onto the
// measured time again, never backwards.
int64_t PulseAudioSource::stampChunk(int64_t measuredNs, int64_t frames) {
    constexpr int64_t kResyncNs = 40'000'000;
    int64_t expected = runStartNs_ + runFrames_ * 1'000'000'000 / AudioChunk::kSampleRate;
    if (runStartNs_ < 0 || std::llabs(measuredNs - expected) > kResyncNs) {
        runStartNs_ = runStartNs_ < 0 ? measuredNs : std::max(measuredNs, expected);
        runFrames_ = 0;
    }
    int64_t pts = runStartNs_ + runFrames_ * 1'000'000'000 / AudioChunk::kSampleRate;
    runFrames_ += frames;
    return pts;
}

void PulseAudioSource::deliver(std::shared_ptr<AudioChunk> chunk) {
    if (queued_->load() >= kMaxQueued)
        return;
    ++*queued_;
    queue_->async([handler = handler_, queued = queued_, chunk = std::move(chunk)] {
        handler(chunk);
        --*queued;
    });
}

void PulseAudioSource::stop() {
    if (!loop_)
        return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

}  // namespace

std::unique_ptr<AudioSource> makePulseAudioSource(AudioInput input) {
    return std::make_unique<PulseAudioSource>(input);
}

}  // namespace vm
