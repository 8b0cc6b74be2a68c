#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include <pulse/pulseaudio.h>

#include "base/monotonic_clock.h"
#include "platform/audio/audio_clock.h"
#include "platform/audio/audio_source.h"

namespace vm {

namespace {

class PulseAudioSource final : public AudioSource {
  public:
    PulseAudioSource(AudioInput input, AudioSourceOptions options)
        : input_(input), options_(std::move(options)) {}
    ~PulseAudioSource() override { stop(); }

    Result<void> start(SerialQueue& queue, ChunkHandler handler) override;
    void stop() override;
    std::optional<int64_t> stopAt(int64_t momentNs) override;
    std::optional<int64_t> awaitFirstSound() override;
    std::string deviceName() const override { return deviceName_; }

  private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, size_t bytes, void* self);
    Error failure(const std::string& what);
    Result<void> connect();
    Result<std::string> defaultInputDevice();
    void readLatencies();
    void reportFailure();
    void read();
    std::optional<int64_t> heardAt();
    void deliver(std::shared_ptr<AudioChunk> chunk);
    void streamEnded();
    int64_t waitLimitNs();
    // How long sound held back by `latencyUs` may take to come: that latency and
    // kStopMarginNs, within kMaxStopWaitNs.
    static int64_t waitNsFor(pa_usec_t latencyUs);
    // Waits until the sound handed on reaches `momentNs`, the stream ends or the source's
    // latency has passed.
    void waitForSound(int64_t momentNs);

    AudioInput input_;
    AudioSourceOptions options_;
    std::string deviceName_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    SerialQueue* queue_ = nullptr;
    ChunkHandler handler_;
    std::shared_ptr<std::atomic<int>> queued_ = std::make_shared<std::atomic<int>>(0);
    AudioClock clock_;  // the sound thread's
    // The stream reached READY, and whether its end was already reported. Sound thread.
    bool running_ = false;
    bool failureReported_ = false;
    // How far the sound handed on reaches (monotonic ns), and whether the stream ended;
    // a stop waits on these.
    std::mutex deliveredMutex_;
    std::condition_variable delivered_;
    std::optional<int64_t> deliveredFromNs_;
    std::optional<int64_t> deliveredUntilNs_;
    bool streamEnded_ = false;
    // The latency the recorded source works at (a source that hands on its sound in
    // blocks reports where in its block it is, not how long a block takes).
    pa_usec_t sourceLatencyUs_ = 0;
    // Whether the source is the monitor of an output, and how far ahead of playing that
    // output takes its sound: what it took before the stream opened never reaches the
    // stream, so the first sound may come that much later.
    bool monitor_ = false;
    pa_usec_t sinkLatencyUs_ = 0;
    // When the stream began to run (monotonic ns).
    int64_t runningSinceNs_ = 0;
};

void PulseAudioSource::onContextState(pa_context* context, void* self) {
    auto* source = static_cast<PulseAudioSource*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        source->streamEnded();
        source->reportFailure();
    }
    pa_threaded_mainloop_signal(source->loop_, 0);
}

void PulseAudioSource::onStreamState(pa_stream* stream, void* self) {
    auto* source = static_cast<PulseAudioSource*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        source->streamEnded();
        source->reportFailure();
    }
    pa_threaded_mainloop_signal(source->loop_, 0);
}

// Sound thread. stop() removes the callbacks before it disconnects, so only an end the
// caller did not ask for arrives here. A source that goes away gets its streams killed
// by the server while the connection stays up.
void PulseAudioSource::reportFailure() {
    if (!running_ || failureReported_ || !options_.onFailure)
        return;
    failureReported_ = true;
    bool connected = PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
    bool killed = connected && pa_context_errno(context_) == PA_ERR_KILLED;
    if (killed) {
        options_.onFailure(AudioStreamFailure::deviceRemoved,
                           Error::make(kNoMicrophoneErrorCode, "The sound source was removed"));
    } else {
        options_.onFailure(AudioStreamFailure::failed, failure("The sound stream stopped"));
    }
}

template <typename Info>
struct Lookup {
    pa_threaded_mainloop* loop = nullptr;
    bool done = false;
    std::optional<Info> info;
};

template <typename Info>
void waitFor(pa_operation* operation, Lookup<Info>& lookup) {
    if (!operation)
        return;
    while (!lookup.done && pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(lookup.loop);
    pa_operation_unref(operation);
}

// Runs with the main loop locked. The name of the default input when it is a real
// source; the server falls back to an output's monitor when there is no microphone.
Result<std::string> PulseAudioSource::defaultInputDevice() {
    Lookup<std::string> server{loop_, false, std::nullopt};
    waitFor(pa_context_get_server_info(
                context_,
                [](pa_context*, const pa_server_info* info, void* data) {
                    auto* lookup = static_cast<Lookup<std::string>*>(data);
                    if (info && info->default_source_name)
                        lookup->info = std::string(info->default_source_name);
                    lookup->done = true;
                    pa_threaded_mainloop_signal(lookup->loop, 0);
                },
                &server),
            server);
    Error none = Error::make(kNoMicrophoneErrorCode, "No microphone is connected.");
    if (!server.info || server.info->empty())
        return none;
    // The source's description when it is a real input.
    Lookup<std::string> source{loop_, false, std::nullopt};
    waitFor(pa_context_get_source_info_by_name(
                context_, server.info->c_str(),
                [](pa_context*, const pa_source_info* info, int eol, void* data) {
                    auto* lookup = static_cast<Lookup<std::string>*>(data);
                    if (info && !lookup->info && info->monitor_of_sink == PA_INVALID_INDEX)
                        lookup->info =
                            std::string(info->description ? info->description : info->name);
                    if (eol || !info) {
                        lookup->done = true;
                        pa_threaded_mainloop_signal(lookup->loop, 0);
                    }
                },
                &source),
            source);
    if (!source.info)
        return none;
    deviceName_ = *source.info;
    return *server.info;
}

// Runs with the main loop locked, once the stream is ready: the latency its source was set
// to work at, or the one it has now when that is larger (0 when unknown); and for the
// monitor of an output, the same of that output.
void PulseAudioSource::readLatencies() {
    struct Source {
        pa_usec_t latency = 0;
        uint32_t monitorOf = PA_INVALID_INDEX;
    };
    Lookup<Source> source{loop_, false, std::nullopt};
    waitFor(pa_context_get_source_info_by_index(
                context_, pa_stream_get_device_index(stream_),
                [](pa_context*, const pa_source_info* info, int eol, void* data) {
                    auto* lookup = static_cast<Lookup<Source>*>(data);
                    if (info && !lookup->info)
                        lookup->info = Source{std::max(info->configured_latency, info->latency),
                                              info->monitor_of_sink};
                    if (eol || !info) {
                        lookup->done = true;
                        pa_threaded_mainloop_signal(lookup->loop, 0);
                    }
                },
                &source),
            source);
    sourceLatencyUs_ = source.info ? source.info->latency : 0;
    sinkLatencyUs_ = 0;
    monitor_ = source.info && source.info->monitorOf != PA_INVALID_INDEX;
    if (!monitor_)
        return;
    Lookup<pa_usec_t> sink{loop_, false, std::nullopt};
    waitFor(pa_context_get_sink_info_by_index(
                context_, source.info->monitorOf,
                [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                    auto* lookup = static_cast<Lookup<pa_usec_t>*>(data);
                    if (info && !lookup->info)
                        lookup->info = std::max(info->configured_latency, info->latency);
                    if (eol || !info) {
                        lookup->done = true;
                        pa_threaded_mainloop_signal(lookup->loop, 0);
                    }
                },
                &sink),
            sink);
    sinkLatencyUs_ = sink.info.value_or(0);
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
    clock_ = AudioClock{};
    {
        std::lock_guard lock(deliveredMutex_);
        deliveredFromNs_.reset();
        deliveredUntilNs_.reset();
        streamEnded_ = false;
    }
    sourceLatencyUs_ = 0;
    sinkLatencyUs_ = 0;
    monitor_ = false;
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
    std::string inputName;
    if (input_ == AudioInput::microphone && options_.requireInputDevice) {
        auto name = defaultInputDevice();
        if (!name)
            return name.error();
        inputName = name.value();
    }
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, AudioChunk::kSampleRate,
                        uint8_t(options_.channels == 1 ? 1 : 2)};
    stream_ = pa_stream_new(context_, "Vellomark recording", &spec, nullptr);
    if (!stream_)
        return failure("Could not make a recording stream");
    pa_stream_set_state_callback(stream_, onStreamState, this);
    pa_stream_set_read_callback(stream_, onRead, this);
    // About 10 ms a fragment keeps the time stamps close to when the sound was heard.
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = uint32_t(pa_usec_to_bytes(10'000, &spec));
    // A microphone that must exist is recorded by name and may not be moved, so that its
    // removal ends the stream instead of moving it silently onto another source.
    const char* device = input_ == AudioInput::systemAudio ? "@DEFAULT_MONITOR@"
                         : inputName.empty()               ? nullptr
                                                           : inputName.c_str();
    auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                   PA_STREAM_AUTO_TIMING_UPDATE |
                                   (inputName.empty() ? 0 : PA_STREAM_DONT_MOVE));
    if (pa_stream_connect_record(stream_, device, &attr, flags) < 0) {
        return failure("Could not record from the sound server");
    }
    for (;;) {
        pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY) {
            running_ = true;
            runningSinceNs_ = monotonicNanoseconds();
            readLatencies();
            return {};
        }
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
        auto chunk = std::make_shared<AudioChunk>();
        chunk->channels = options_.channels == 1 ? 1 : 2;
        chunk->samples.resize(bytes / sizeof(float));
        // A hole in the stream (data == nullptr) is silence of that length.
        if (data)
            std::memcpy(chunk->samples.data(), data, chunk->samples.size() * sizeof(float));
        pa_stream_drop(stream_);
        std::optional<int64_t> end = heardAt();
        int64_t length = chunk->frameCount() * 1'000'000'000 / AudioChunk::kSampleRate;
        clock_.add(std::move(chunk), end ? std::optional(*end - length) : std::nullopt,
                   monotonicNanoseconds() - length);
        while (auto ready = clock_.take())
            deliver(std::move(ready));
    }
}

// When the sample at the stream's read position (the one after the chunk just taken) was
// heard, from the server's last timing report. The report gives the server's write
// position at its own moment (the report's time stamp, the server's clock where the two
// clocks agree, as on one machine) and the audio still in the device before it (source);
// a monitor's samples are taken before they are played, by the sink's latency. So the
// sample at position X was heard at stamp − (write + source − sink − X). The transport
// time is left out: it is how long the report took to reach this process, which says
// nothing about when the sound was heard, and grows when this process is kept waiting.
// Nothing while the report is missing or out of date.
std::optional<int64_t> PulseAudioSource::heardAt() {
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (!timing || timing->read_index_corrupt || timing->write_index_corrupt)
        return std::nullopt;
    const pa_sample_spec* spec = pa_stream_get_sample_spec(stream_);
    auto usecOf = [&](int64_t index) {
        return int64_t(pa_bytes_to_usec(uint64_t(std::max<int64_t>(index, 0)), spec));
    };
    int64_t latencyUs = int64_t(timing->source_usec) + usecOf(timing->write_index) -
                        usecOf(timing->read_index) - int64_t(timing->sink_usec);
    timespec real{}, mono{};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    int64_t realToMono = (int64_t(mono.tv_sec) - real.tv_sec) * 1'000'000'000 +
                         (int64_t(mono.tv_nsec) - real.tv_nsec);
    int64_t reportNs = int64_t(timing->timestamp.tv_sec) * 1'000'000'000 +
                       int64_t(timing->timestamp.tv_usec) * 1000 + realToMono;
    return reportNs - latencyUs * 1000;
}

void PulseAudioSource::streamEnded() {
    {
        std::lock_guard lock(deliveredMutex_);
        streamEnded_ = true;
    }
    delivered_.notify_all();
}

void PulseAudioSource::deliver(std::shared_ptr<AudioChunk> chunk) {
    {
        std::lock_guard lock(deliveredMutex_);
        if (!deliveredFromNs_)
            deliveredFromNs_ = chunk->ptsNs;
        deliveredUntilNs_ =
            chunk->ptsNs + chunk->frameCount() * 1'000'000'000 / AudioChunk::kSampleRate;
    }
    delivered_.notify_all();
    if (queued_->load() >= kMaxQueued)
        return;
    ++*queued_;
    queue_->async([handler = handler_, queued = queued_, chunk = std::move(chunk)] {
        handler(chunk);
        --*queued;
    });
}

// How long the sound heard now takes to reach us: the latency the stream reports (what
// waits in the server and the source's own), at least the latency its source works at,
// and a margin, within kMaxStopWaitNs.
int64_t PulseAudioSource::waitLimitNs() {
    pa_usec_t latency = 0;
    int negative = 0;
    pa_threaded_mainloop_lock(loop_);
    if (!stream_ || pa_stream_get_latency(stream_, &latency, &negative) < 0 || negative)
        latency = 0;
    latency = std::max(latency, sourceLatencyUs_);
    pa_threaded_mainloop_unlock(loop_);
    return waitNsFor(latency);
}

int64_t PulseAudioSource::waitNsFor(pa_usec_t latencyUs) {
    return std::min(int64_t(latencyUs) * 1000 + kStopMarginNs, kMaxStopWaitNs);
}

void PulseAudioSource::waitForSound(int64_t momentNs) {
    if (!loop_)
        return;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::nanoseconds(waitLimitNs());
    std::unique_lock lock(deliveredMutex_);
    delivered_.wait_until(lock, deadline, [&] {
        return streamEnded_ || (deliveredUntilNs_ && *deliveredUntilNs_ >= momentNs);
    });
}

std::optional<int64_t> PulseAudioSource::stopAt(int64_t momentNs) {
    waitForSound(momentNs);
    stop();
    std::lock_guard lock(deliveredMutex_);
    return deliveredUntilNs_;
}

std::optional<int64_t> PulseAudioSource::awaitFirstSound() {
    if (!loop_)
        return std::nullopt;
    if (!monitor_)
        return runningSinceNs_;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::nanoseconds(waitNsFor(sinkLatencyUs_));
    std::unique_lock lock(deliveredMutex_);
    delivered_.wait_until(lock, deadline,
                          [&] { return streamEnded_ || deliveredFromNs_.has_value(); });
    return deliveredFromNs_;
}

void PulseAudioSource::stop() {
    if (!loop_)
        return;
    pa_threaded_mainloop_lock(loop_);
    running_ = false;
    // A recording shorter than the clock's first measurements still keeps its sound.
    clock_.release();
    while (auto ready = clock_.take())
        deliver(std::move(ready));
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

std::unique_ptr<AudioSource> makePulseAudioSource(AudioInput input, AudioSourceOptions options) {
    return std::make_unique<PulseAudioSource>(input, std::move(options));
}

}  // namespace vm
