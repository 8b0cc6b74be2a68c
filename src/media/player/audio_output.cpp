#include "media/player/audio_output.h"

#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <future>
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
// time on, resampled by the rate, multiplied by the gain. It may be told to jump ahead.
// Audio thread only.
class MixSource : public QIODevice {
  public:
    MixSource(std::optional<AudioMixRenderer> renderer, Ticks start, double rate,
              int64_t leadFrames, const std::atomic<float>& gain)
        : renderer_(std::move(renderer)),
          start_(start),
          position_(static_cast<double>(start)),
          rate_(rate),
          leadFrames_(leadFrames),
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

    struct Jump {
        int64_t at;    // the first frame of the stream after it
        double ticks;  // how far the sound jumped
    };

    std::optional<AudioMixRenderer> renderer_;
    Ticks start_;
    double position_;  // the next source frame (tick) to play
    double rate_;
    int64_t leadFrames_;
    int64_t framesOut_ = 0;
    double pendingJump_ = 0;  // ticks
    std::vector<Jump> jumps_;
    const std::atomic<float>& gain_;
    std::vector<float> scratch_;
};

qint64 MixSource::readData(char* data, qint64 maxSize) {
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
    if (played <= leadFrames_ || pendingJump_ > 0) {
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

AudioOutput::AudioOutput(PlaybackClock& clock) : clock_(clock) {
    context_ = new AudioThreadContext;
    context_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    // Qt names the system thread after it, cut to the 15 bytes Linux keeps.
    thread_.setObjectName("player-audio");
    thread_.start();
}

AudioOutput::~AudioOutput() {
    std::promise<void> stopped;
    handOver([this, &stopped] {
        stopOnThread();
        delete sink_;
        sink_ = nullptr;
        stopped.set_value();
    });
    stopped.get_future().wait();
    thread_.quit();
    thread_.wait();
}

void AudioOutput::handOver(std::function<void()> call) {
    context_->calls.put(std::move(call), [this] {
        QMetaObject::invokeMethod(context_, "runCall", Qt::QueuedConnection);
    });
}

void AudioOutput::start(std::shared_ptr<const PlayerItem> item, double time, double rate,
                        double hostTime, uint64_t run) {
    handOver([this, item = std::move(item), time, rate, hostTime, run] {
        startOnThread(item, time, rate, hostTime, run);
    });
}

void AudioOutput::stop() {
    handOver([this] { stopOnThread(); });
}

void AudioOutput::startOnThread(std::shared_ptr<const PlayerItem> item, double time, double rate,
                                double hostTime, uint64_t run) {
    stopOnThread();
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !item) {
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
    double lead = std::max(0.0, hostTime - PlaybackClock::hostNow());
    source_ = new MixSource(std::move(renderer), ticksFromSeconds(time), rate,
                            static_cast<int64_t>(std::llround(lead * kRate)), gain_);
    source_->setParent(context_);
    source_->open(QIODevice::ReadOnly);
    // One sink serves every start on the same device: the sound backend tears a sink down
    // on threads of its own, and deleting one at every seek raced with that teardown.
    if (sink_ && sinkDevice_ != device) {
        delete sink_;
        sink_ = nullptr;
    }
    if (!sink_) {
        sink_ = new QAudioSink(device, format, context_);
        sinkDevice_ = device;
    }
    // Asked again at every start: the sink keeps the buffer the sound server granted the
    // last stream as its request for the next one, and the server grants a quarter less
    // each time, so a sink started a dozen times would be left with a few milliseconds of
    // buffer and break up.
    sink_->setBufferSize(static_cast<qsizetype>(kBufferSeconds * kRate) * kChannels *
                         static_cast<qsizetype>(sizeof(float)));
    item_ = std::move(item);
    run_ = run;
    sink_->start(source_);
    syncTimer_ = new QTimer(context_);
    syncTimer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(syncTimer_, &QTimer::timeout, context_, [this] { syncClock(); });
    syncTimer_->start(kSyncIntervalMs);
}

void AudioOutput::stopOnThread() {
    delete syncTimer_;
    syncTimer_ = nullptr;
    if (sink_) {
        sink_->stop();
    }
    delete source_;
    source_ = nullptr;
    item_.reset();
}

void AudioOutput::syncClock() {
    if (!sink_ || sink_->error() != QAudio::NoError || sink_->state() != QAudio::ActiveState) {
        return;
    }
    double host = PlaybackClock::hostNow();
    auto played = static_cast<int64_t>(sink_->processedUSecs() * kRate / 1'000'000);
    // Nothing yet while the silence before the start instant plays or a jump has not been
    // heard: the host clock leads.
    std::optional<double> heard = source_->timeHeard(played);
    if (!heard) {
        return;
    }
    // The picture does not wait for a sound that is late: the sound joins the picture, and
    // the clock, told that the sound is where the picture is, runs at its rate meanwhile.
    double shown = clock_.timeAt(host);
    if (shown - *heard > kJoinSeconds) {
        source_->jump(shown - *heard);
        clock_.sync(shown, host, run_);
        return;
    }
    clock_.sync(*heard, host, run_);
}

}  // namespace vm::media
