#include "media/player/player.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

#include "media/player/audio_output.h"

namespace vm::media {

namespace {
constexpr double kLongestEdgeWait = 0.05;  // seconds
}

Player::Player(QObject* parent) : QObject(parent) {
    FramePipeline::Callbacks callbacks;
    callbacks.present = [this](const QImage& frame, double time, uint64_t job, bool exact) {
        handOver([this, frame, time, job, exact] { onPresent(frame, time, job, exact); });
    };
    callbacks.settled = [this](uint64_t job) { handOver([this, job] { onSettled(job); }); };
    callbacks.firstReady = [this](uint64_t job) {
        handOver([this, job] { onFirstFrameReady(job); });
    };
    pipeline_ = std::make_unique<FramePipeline>(clock_, std::move(callbacks));
    audio_ = std::make_unique<AudioOutput>(clock_);
    edgeTimer_ = new QTimer(this);
    edgeTimer_->setSingleShot(true);
    edgeTimer_->setTimerType(Qt::PreciseTimer);
    connect(edgeTimer_, &QTimer::timeout, this, [this] { checkEdges(); });
}

Player::~Player() {
    pipeline_.reset();
    audio_.reset();
}

void Player::handOver(std::function<void()> call) {
    // Calls still queued when the player goes are dropped with their wake-ups.
    handedOver_.put(std::move(call), [this] {
        QMetaObject::invokeMethod(this, "runHandedOver", Qt::QueuedConnection);
    });
}

void Player::replaceCurrentItem(std::shared_ptr<const PlayerItem> item) {
    ++moves_;
    stopPlayback();
    finishSeek(false);
    item_ = std::move(item);
    frameTime_ = -1;
    clock_.setEnd(duration());
    clock_.pause(0);
    if (!item_) {
        job_ = 0;
        // Nothing to play shows nothing: the last item's picture must not stay up as if it
        // belonged to whatever comes next.
        if (!frame_.isNull()) {
            frame_ = QImage();
            emit frameShown(frame_, 0);
        }
    } else if (rate_ > 0) {
        startPlayback(0);
    } else {
        showStill(0);
    }
    reportTime();
    updateTimers();
}

void Player::setRate(double rate) {
    changeRate(rate, std::nullopt);
}

void Player::setRate(double rate, double hostTime) {
    changeRate(rate, hostTime);
}

void Player::changeRate(double rate, std::optional<double> hostTime) {
    ++moves_;
    double old = rate_;
    rate_ = std::max(0.0, rate);
    if (rate_ > 0) {
        startPlayback(clock_.time(), hostTime);
    } else {
        stopPlayback();
        if (old > 0) {
            preroll();
        }
    }
    if (old != rate_) {
        emit rateChanged(rate_);
    }
    reportTime();
    updateTimers();
}

void Player::setMuted(bool muted) {
    muted_ = muted;
    updateGain();
}

void Player::setVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    updateGain();
}

std::optional<double> Player::soundLag() const {
    return audio_->soundLag();
}

void Player::updateGain() {
    audio_->setGain(muted_ ? 0.0f : volume_);
}

double Player::frameSeconds() const {
    return hasPicture() ? secondsFromTicks(item_->videoComposition->frameDuration) : 1.0 / 60;
}

void Player::seek(double time, double toleranceBefore, double toleranceAfter,
                  SeekCompletion completion) {
    moveTo(time, toleranceBefore, toleranceAfter, std::move(completion), false);
}

void Player::scrub(double time, double tolerance, SeekCompletion completion) {
    moveTo(time, tolerance, tolerance, std::move(completion), true);
}

void Player::moveTo(double time, double toleranceBefore, double toleranceAfter,
                    SeekCompletion completion, bool scrub) {
    ++moves_;
    finishSeek(false);
    seekCompletion_ = std::move(completion);
    time = std::clamp(time, 0.0, duration());
    double low = time - std::max(0.0, toleranceBefore);
    double high = time + std::max(0.0, toleranceAfter);
    double grid = std::round(time / frameSeconds()) * frameSeconds();
    bool reuseFrame = hasPicture() && frameExact_ && frameTime_ >= 0 && frameTime_ >= low &&
                      frameTime_ <= high && frameTime_ != time;
    double land = reuseFrame ? frameTime_ : (grid >= low && grid <= high ? grid : time);
    if (reuseFrame || !hasPicture()) {
        // Nothing new to compose: the frame on screen already belongs to the landing time.
        if (rate_ > 0) {
            startPlayback(land);
        } else {
            stopPlayback();
            clock_.pause(land);
            // A scrub moves on at once; composing ahead would only hold up its next frame.
            if (!scrub) {
                preroll();
            }
        }
        seekJob_ = 0;
        QMetaObject::invokeMethod(
            this, [this] { finishSeek(true); }, Qt::QueuedConnection);
        reportTime();
        updateTimers();
        return;
    }
    if (rate_ > 0) {
        startPlayback(land);
    } else {
        showStill(land, scrub);
    }
    seekJob_ = job_;
    reportTime();
    updateTimers();
}

void Player::step(int count) {
    pause();
    if (!hasPicture()) {
        return;
    }
    double frame = frameSeconds();
    auto frames = static_cast<int64_t>(std::ceil(duration() / frame - 1e-9));
    auto index = static_cast<int64_t>(std::llround(clock_.time() / frame)) + count;
    index = std::clamp<int64_t>(index, 0, std::max<int64_t>(0, frames - 1));
    seek(static_cast<double>(index) * frame, 0, 0);
}

void Player::startPlayback(double time, std::optional<double> hostTime) {
    if (!item_) {
        return;
    }
    awaitedJob_ = 0;
    std::optional<double> onScreen;
    if (hasPicture() && frameExact_ && frameTime_ >= 0) {
        onScreen = frameTime_;
    }
    lastEdgeCheck_ = time;
    if (!hostTime && hasPicture()) {
        clock_.pause(time);
        job_ = pipeline_->play(item_, time, onScreen);
        if (!pipeline_->firstFrameReady()) {
            // The picture's clock starts with its first frame: the clock and the sound stand
            // at `time` until it is composed, so no frame is late for a start that reading
            // and composing held up (the first Play of a large recording, a busy machine).
            audio_->stop();
            awaitedJob_ = job_;
            awaitedTime_ = time;
            awaitedOnScreen_ = onScreen;
            return;
        }
    }
    const double host = hostTime.value_or(PlaybackClock::hostNow());
    uint64_t run = clock_.run(time, rate_, host);
    // Called again for the same job once the clock runs: the frames composed ahead go on.
    job_ = pipeline_->play(item_, time, onScreen);
    audio_->start(item_, time, rate_, host, run);
}

void Player::onFirstFrameReady(uint64_t job) {
    if (job == 0 || job != awaitedJob_ || job != job_ || rate_ <= 0) {
        return;
    }
    awaitedJob_ = 0;
    const double host = PlaybackClock::hostNow();
    uint64_t run = clock_.run(awaitedTime_, rate_, host);
    job_ = pipeline_->play(item_, awaitedTime_, awaitedOnScreen_);
    audio_->start(item_, awaitedTime_, rate_, host, run);
    updateTimers();
}

void Player::stopPlayback() {
    awaitedJob_ = 0;
    clock_.pause(clock_.time());
    pipeline_->stop();
    audio_->stop();
}

void Player::showStill(double time, bool scrub) {
    stopPlayback();
    clock_.pause(time);
    job_ = scrub ? pipeline_->scrub(item_, time) : pipeline_->showStill(item_, time);
    stillJob_ = scrub ? 0 : job_;
    lastEdgeCheck_ = time;
}

void Player::preroll() {
    // A scrub's stand-in is not the frame of its time, and frames wait for a clock that
    // stands still only when nothing is playing.
    if (rate_ > 0 || !hasPicture() || !frameExact_ || frameTime_ < 0) {
        return;
    }
    job_ = pipeline_->play(item_, clock_.time(), frameTime_);
    prerollJob_ = job_;
}

void Player::finishSeek(bool finished) {
    auto completion = std::move(seekCompletion_);
    seekCompletion_ = nullptr;
    seekJob_ = 0;
    if (completion) {
        completion(finished);
    }
}

void Player::onPresent(const QImage& frame, double time, uint64_t job, bool exact) {
    if (job != job_) {
        return;  // a frame of a job that has since been replaced
    }
    frame_ = frame;
    frameTime_ = time;
    frameExact_ = exact;
    emit frameShown(frame_, frameTime_);
}

void Player::setDisplaySize(const QObject* view, QSize size) {
    if (size.isEmpty()) {
        displaySizes_.erase(view);
    } else {
        displaySizes_[view] = size;
    }
    QSize largest;
    for (const auto& [_, shown] : displaySizes_) {
        largest = largest.expandedTo(shown);
    }
    if (largest == frameSizeLimit_) {
        return;
    }
    frameSizeLimit_ = largest;
    pipeline_->setFrameSizeLimit(largest);
    // Frames composed ahead at the old size are composed again at the new one.
    if (job_ != 0 && job_ == prerollJob_ && rate_ <= 0) {
        pipeline_->stop();
        preroll();
    }
}

void Player::onSettled(uint64_t job) {
    if (job != 0 && job == seekJob_) {
        finishSeek(true);
    }
    // The still landed (and the seek's completion started nothing else): compose ahead.
    if (job != 0 && job == stillJob_ && job == job_ && frameTime_ == clock_.time()) {
        preroll();
    }
}

Player::Token Player::addPeriodicTimeObserver(double interval,
                                              std::function<void(double time)> block) {
    Token token = nextToken_++;
    Observer observer{ObserverKind::periodic, {}, std::move(block), {}, new QTimer(this)};
    observer.timer->setTimerType(Qt::PreciseTimer);
    observer.timer->setInterval(std::max(1, static_cast<int>(std::lround(interval * 1000))));
    connect(observer.timer, &QTimer::timeout, this, [this, token] {
        auto found = observers_.find(token);
        if (found != observers_.end()) {
            found->second.periodic(clock_.time());
        }
    });
    observers_.emplace(token, std::move(observer));
    updateTimers();
    return token;
}

Player::Token Player::addBoundaryTimeObserver(std::vector<double> times,
                                              std::function<void()> block) {
    Token token = nextToken_++;
    observers_.emplace(
        token, Observer{ObserverKind::boundary, std::move(times), {}, std::move(block), nullptr});
    updateTimers();
    return token;
}

Player::Token Player::addEndObserver(std::function<void()> block) {
    Token token = nextToken_++;
    observers_.emplace(token, Observer{ObserverKind::end, {}, {}, std::move(block), nullptr});
    return token;
}

void Player::removeObserver(Token token) {
    auto found = observers_.find(token);
    if (found == observers_.end()) {
        return;
    }
    delete found->second.timer;
    observers_.erase(found);
    updateTimers();
}

void Player::reportTime() {
    double now = clock_.time();
    std::vector<std::function<void(double)>> blocks;
    for (auto& [token, observer] : observers_) {
        if (observer.kind == ObserverKind::periodic) {
            blocks.push_back(observer.periodic);
        }
    }
    for (auto& block : blocks) {
        block(now);
    }
}

void Player::updateTimers() {
    bool running = rate_ > 0 && item_;
    for (auto& [token, observer] : observers_) {
        if (observer.timer && running && !observer.timer->isActive()) {
            observer.timer->start();
        } else if (observer.timer && !running) {
            observer.timer->stop();
        }
    }
    if (!running) {
        edgeTimer_->stop();
        return;
    }
    double next = duration();
    for (auto& [token, observer] : observers_) {
        for (double t : observer.times) {
            if (t > lastEdgeCheck_ && t < next) {
                next = t;
            }
        }
    }
    // The sound may steer the clock at any moment, so a long wait is cut short and
    // measured again.
    double wait = std::min(clock_.hostSecondsUntil(next), kLongestEdgeWait);
    edgeTimer_->start(static_cast<int>(std::ceil(wait * 1000)));
}

void Player::checkEdges() {
    if (rate_ <= 0 || !item_) {
        return;
    }
    double now = clock_.time();
    std::vector<std::function<void()>> crossed;
    for (auto& [token, observer] : observers_) {
        for (double t : observer.times) {
            if (t > lastEdgeCheck_ && t <= now) {
                crossed.push_back(observer.block);
            }
        }
    }
    lastEdgeCheck_ = now;
    for (auto& block : crossed) {
        block();
    }
    if (now < duration() || !isPlaying()) {
        updateTimers();
        return;
    }
    // The end: observers hear the end time while still playing, so one of them may start
    // again from elsewhere (the editor loops this way); otherwise the player stops there.
    uint64_t moves = moves_;
    reportTime();
    if (moves != moves_ || !isPlaying()) {
        return;
    }
    rate_ = 0;
    stopPlayback();
    updateTimers();
    std::vector<std::function<void()>> ends;
    for (auto& [token, observer] : observers_) {
        if (observer.kind == ObserverKind::end) {
            ends.push_back(observer.block);
        }
    }
    for (auto& block : ends) {
        block();
    }
    emit rateChanged(0);
}

}  // namespace vm::media
