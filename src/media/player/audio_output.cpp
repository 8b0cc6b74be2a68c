#include "media/player/audio_output.h"

#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "media/audio_mix_renderer.h"

namespace vm::media {

namespace {
constexpr int kChannels = 2;
constexpr int kRate = static_cast<int>(kTicksPerSecond);
constexpr double kBufferSeconds = 0.08;  // short, so a seek is heard at once
constexpr int kSyncIntervalMs = 10;
// Seconds the sound may be behind the picture before it jumps ahead to join it. A new
// stream is heard a buffer's length after its first sample is handed over, and a device
// can take a second or more to play it at all (a sink still playing out a long block of
// silence); slowing the picture for that would run it in slow motion after every Play.
// Smaller differences are left to the clock's gentle steering.
constexpr double kJoinSeconds = 0.05;
}  // namespace

// The sink's pull source: silence until the start instant, then the mix from the start
// time on, resampled by the rate, multiplied by the gain. A stream that opens after its
// start instant (a sound server slow to answer) begins where the clock has got to by its
// first read. It may be told to jump ahead. Sound thread only.
class MixSource : public QIODevice {
  public:
    MixSource(std::optional<AudioMixRenderer> renderer, Ticks start, double rate, double hostStart,
              const std::atomic<float>& gain)
        : renderer_(std::move(renderer)),
          start_(start),
          position_(static_cast<double>(start)),
          rate_(rate),
          hostStart_(hostStart),
          gain_(gain) {}

    // The output time heard once the device has played `played` frames of the stream;
    // nothing while it plays the silence before the start instant or has not yet reached
    // the latest jump.
    std::optional<double> timeHeard(int64_t played) const;
    // From the next frame handed out, the sound is `seconds` of output time further on.
    void jump(double seconds) { pendingJump_ += std::round(seconds * static_cast<double>(kRate)); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 1 << 20; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    void renderMix(float* out, int64_t frames);
    // At the first read: the silence still due before the start instant, or, past it, the
    // start moved on by the time missed.
    void begin();

    struct Jump {
        int64_t at;    // the first frame of the stream after it
        double ticks;  // how far the sound jumped
    };

    std::optional<AudioMixRenderer> renderer_;
    Ticks start_;
    double position_;  // the next source frame (tick) to play
    double rate_;
    double hostStart_;
    bool begun_ = false;
    int64_t leadFrames_ = 0;
    int64_t framesOut_ = 0;
    double pendingJump_ = 0;  // ticks
    std::vector<Jump> jumps_;
    const std::atomic<float>& gain_;
    std::vector<float> scratch_;
};

void MixSource::begin() {
    begun_ = true;
    double late = PlaybackClock::hostNow() - hostStart_;
    if (late <= 0) {
        leadFrames_ = std::llround(-late * kRate);
        return;
    }
    start_ += std::llround(late * rate_ * kRate);
    position_ = static_cast<double>(start_);
}

qint64 MixSource::readData(char* data, qint64 maxSize) {
    if (!begun_) {
        begin();
    }
    int64_t frames = maxSize / static_cast<qint64>(sizeof(float) * kChannels);
    auto* out = reinterpret_cast<float*>(data);
    std::memset(data, 0, static_cast<size_t>(frames) * sizeof(float) * kChannels);
    int64_t silent = std::clamp<int64_t>(leadFrames_ - framesOut_, 0, frames);
    if (pendingJump_ > 0 && silent < frames) {
        position_ += pendingJump_;
        jumps_.push_back({framesOut_ + silent, pendingJump_});
        pendingJump_ = 0;
    }
    renderMix(out + silent * kChannels, frames - silent);
    framesOut_ += frames;
    float gain = gain_.load();
    if (gain != 1) {
        for (int64_t i = 0; i < frames * kChannels; ++i) {
            out[i] *= gain;
        }
    }
    return frames * static_cast<qint64>(sizeof(float) * kChannels);
}

std::optional<double> MixSource::timeHeard(int64_t played) const {
    if (!begun_ || played <= leadFrames_ || pendingJump_ > 0) {
        return std::nullopt;
    }
    double ticks = static_cast<double>(start_) + static_cast<double>(played - leadFrames_) * rate_;
    for (const Jump& jump : jumps_) {
        if (played < jump.at) {
            return std::nullopt;
        }
        ticks += jump.ticks;
    }
    return ticks / static_cast<double>(kRate);
}

void MixSource::renderMix(float* out, int64_t frames) {
    if (frames <= 0 || !renderer_) {
        return;
    }
    auto first = static_cast<Ticks>(std::floor(position_));
    if (rate_ == 1 && position_ == static_cast<double>(first)) {
        if (renderer_->render(first, frames, out)) {
            position_ += static_cast<double>(frames);
        }
        return;
    }
    // Linear interpolation between the source frames around each output frame.
    auto span = static_cast<int64_t>(std::ceil(static_cast<double>(frames) * rate_)) + 2;
    scratch_.assign(static_cast<size_t>(span * kChannels), 0.0f);
    if (!renderer_->render(first, span, scratch_.data())) {
        return;
    }
    for (int64_t i = 0; i < frames; ++i) {
        double at = position_ + static_cast<double>(i) * rate_ - static_cast<double>(first);
        auto k = static_cast<int64_t>(at);
        auto f = static_cast<float>(at - static_cast<double>(k));
        for (int c = 0; c < kChannels; ++c) {
            float a = scratch_[static_cast<size_t>(k * kChannels + c)];
            float b = scratch_[static_cast<size_t>((k + 1) * kChannels + c)];
            out[i * kChannels + c] = a + (b - a) * f;
        }
    }
    position_ += static_cast<double>(frames) * rate_;
}

// One output's stream, on the sound thread: the sink kept across starts, the source of the
// current run and the timer that steers the clock. Kept alive by the calls handed to the
// sound thread, so it outlives its AudioOutput until the last of them has run.
class AudioStream {
  public:
    explicit AudioStream(PlaybackClock& clock) : clock_(&clock) {}

    std::atomic<float> gain{1};
    // The newest start or stop handed over: an older one still waiting when the sound
    // thread gets to it (the thread was held up by the server) is skipped.
    std::atomic<uint64_t> latest{0};
    std::atomic<double> lag{kNoLag};
    static constexpr double kNoLag = std::numeric_limits<double>::quiet_NaN();

    // A new start or stop: its number, the run before it over (no lag reported until the
    // new run's sound is heard). Any thread.
    uint64_t nextCommand() {
        std::lock_guard lock(clockLock_);
        lag.store(kNoLag);
        return ++latest;
    }
    // The clock is not touched after this returns. Any thread.
    void detach() {
        std::lock_guard lock(clockLock_);
        clock_ = nullptr;
    }
    void start(std::shared_ptr<const PlayerItem> item, double time, double rate, double hostTime,
               uint64_t run, uint64_t command, QObject* parent);
    void stop();
    void close();

  private:
    void syncClock();

    std::mutex clockLock_;  // the clock, and the lag with the command it belongs to
    PlaybackClock* clock_;
    QAudioSink* sink_ = nullptr;  // kept across starts; deleted when the output closes
    QAudioDevice sinkDevice_;
    MixSource* source_ = nullptr;
    QTimer* syncTimer_ = nullptr;
    uint64_t run_ = 0;
    uint64_t command_ = 0;  // the start that made the current run
};

namespace {

// The process's sound thread, made with the first output, where Qt's sound engine lives
// too (it reconnects to a server that went away on the thread that first asked for a
// device, so that thread must last). It ends when the application object goes, unless a
// call is still held up in the sound server then: the thread is left to the process's end
// rather than hold up the quit.
std::mutex soundThreadLock;
QThread* soundThread = nullptr;
AudioThreadContext* soundContext = nullptr;
constexpr unsigned long kSoundThreadEndWaitMs = 500;

void endSoundThread() {
    std::lock_guard lock(soundThreadLock);
    if (!soundThread) {
        return;
    }
    soundThread->quit();
    if (soundThread->wait(kSoundThreadEndWaitMs)) {
        delete soundThread;
    }
    soundThread = nullptr;
    soundContext = nullptr;
}

AudioThreadContext* soundThreadContext() {
    std::lock_guard lock(soundThreadLock);
    if (!soundContext) {
        soundThread = new QThread;
        // Qt names the system thread after it, cut to the 15 bytes Linux keeps.
        soundThread->setObjectName("player-audio");
        soundContext = new AudioThreadContext;
        soundContext->moveToThread(soundThread);
        QObject::connect(soundThread, &QThread::finished, soundContext, &QObject::deleteLater);
        soundThread->start();
        qAddPostRoutine(endSoundThread);
    }
    return soundContext;
}

}  // namespace

AudioOutput::AudioOutput(PlaybackClock& clock) : stream_(std::make_shared<AudioStream>(clock)) {
    // Made with the first output, as a player's other threads are made with it.
    soundThreadContext();
}

AudioOutput::~AudioOutput() {
    stream_->detach();
    handOver([stream = std::move(stream_)](QObject*) { stream->close(); });
}

void AudioOutput::handOver(std::function<void(QObject* context)> call) {
    AudioThreadContext* context = soundThreadContext();
    context->calls.put(
        [call = std::move(call), context] { call(context); },
        [context] { QMetaObject::invokeMethod(context, "runCall", Qt::QueuedConnection); });
}

void AudioOutput::start(std::shared_ptr<const PlayerItem> item, double time, double rate,
                        double hostTime, uint64_t run) {
    const uint64_t command = stream_->nextCommand();
    handOver([stream = stream_, item = std::move(item), time, rate, hostTime, run,
              command](QObject* context) {
        if (command == stream->latest.load()) {
            stream->start(item, time, rate, hostTime, run, command, context);
        }
    });
}

void AudioOutput::stop() {
    const uint64_t command = stream_->nextCommand();
    handOver([stream = stream_, command](QObject*) {
        if (command == stream->latest.load()) {
            stream->stop();
        }
    });
}

void AudioOutput::setGain(float gain) {
    stream_->gain.store(gain);
}

std::optional<double> AudioOutput::soundLag() const {
    double lag = stream_->lag.load();
    if (std::isnan(lag)) {
        return std::nullopt;
    }
    return lag;
}

void AudioStream::start(std::shared_ptr<const PlayerItem> item, double time, double rate,
                        double hostTime, uint64_t run, uint64_t command, QObject* parent) {
    stop();
    if (!item) {
        return;
    }
    // The first call connects to the sound server, and waits as long as it takes to answer.
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || command != latest.load()) {
        return;
    }
    QAudioFormat format;
    format.setSampleRate(kRate);
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format)) {
        return;
    }
    std::optional<AudioMixRenderer> renderer;
    if (auto opened =
            AudioMixRenderer::open(item->composition, item->audioMix.value_or(AudioMix{}))) {
        renderer = std::move(opened.value());
    }
    source_ = new MixSource(std::move(renderer), ticksFromSeconds(time), rate, hostTime, gain);
    source_->setParent(parent);
    source_->open(QIODevice::ReadOnly);
    // One sink serves every start on the same device: the sound backend tears a sink down
    // on threads of its own, and deleting one at every seek raced with that teardown.
    if (sink_ && sinkDevice_ != device) {
        delete sink_;
        sink_ = nullptr;
    }
    if (!sink_) {
        sink_ = new QAudioSink(device, format, parent);
        sinkDevice_ = device;
    }
    // Asked again at every start: the sink keeps the buffer the sound server granted the
    // last stream as its request for the next one, and the server grants a quarter less
    // each time, so a sink started a dozen times would be left with a few milliseconds of
    // buffer and break up.
    sink_->setBufferSize(static_cast<qsizetype>(kBufferSeconds * kRate) * kChannels *
                         static_cast<qsizetype>(sizeof(float)));
    run_ = run;
    command_ = command;
    // Opens the server's stream: held up as long as the server is.
    sink_->start(source_);
    syncTimer_ = new QTimer(parent);
    syncTimer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(syncTimer_, &QTimer::timeout, syncTimer_, [this] { syncClock(); });
    syncTimer_->start(kSyncIntervalMs);
}

void AudioStream::stop() {
    delete syncTimer_;
    syncTimer_ = nullptr;
    if (sink_) {
        sink_->stop();
    }
    delete source_;
    source_ = nullptr;
}

void AudioStream::close() {
    stop();
    delete sink_;
    sink_ = nullptr;
}

void AudioStream::syncClock() {
    if (!sink_ || sink_->error() != QAudio::NoError || sink_->state() != QAudio::ActiveState) {
        return;
    }
    // Read before the lock, which the main thread takes at every start and stop.
    double host = PlaybackClock::hostNow();
    auto played = static_cast<int64_t>(sink_->processedUSecs() * kRate / 1'000'000);
    std::lock_guard lock(clockLock_);
    // A newer start or stop waits for this thread: this run is over.
    if (!clock_ || command_ != latest.load()) {
        return;
    }
    // Nothing yet while the silence before the start instant plays or a jump has not been
    // heard: the host clock leads.
    std::optional<double> heard = source_->timeHeard(played);
    if (!heard) {
        lag.store(kNoLag);
        return;
    }
    // The picture does not wait for a sound that is late: the sound joins the picture, and
    // the clock, told that the sound is where the picture is, runs at its rate meanwhile.
    double shown = clock_->timeAt(host);
    if (shown - *heard > kJoinSeconds) {
        lag.store(kNoLag);
        source_->jump(shown - *heard);
        clock_->sync(shown, host, run_);
        return;
    }
    lag.store(shown - *heard);
    clock_->sync(*heard, host, run_);
}

}  // namespace vm::media
