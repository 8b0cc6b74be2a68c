#include "capture/voiceover_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "base/monotonic_clock.h"
#include "capture/voiceover_take_writer.h"
#include "models/activity_log.h"

namespace vm {

namespace {

constexpr int64_t kLevelIntervalNs = 50'000'000;

}  // namespace

struct VoiceoverRecorder::ActiveTake {
    Uuid id;
    std::unique_ptr<AudioSource> source;
    std::unique_ptr<VoiceoverTakeWriter> file;
};

Error VoiceoverRecorder::cannotStart(const std::string& reason) {
    return Error::make(kVoiceoverRecorderErrorCode,
                       "The voiceover couldn’t start recording: " + reason);
}

Error VoiceoverRecorder::permissionDenied() {
    return Error::make(kVoiceoverRecorderErrorCode,
                       "Vellomark can’t use the microphone. Allow it in Settings › Privacy & "
                       "Security › Microphone.");
}

Error VoiceoverRecorder::noMicrophone() {
    return Error::make(kVoiceoverRecorderErrorCode, "No microphone is connected.");
}

bool VoiceoverRecorder::refusesMicrophone(const Error& error) {
    if (error == permissionDenied())
        return true;
    const Error* cause = error.underlying.get();
    return error.code == kVoiceoverRecorderErrorCode && cause && cause->domain == Error::kDomain &&
           (cause->code == kAudioErrorCode || cause->code == kNoMicrophoneErrorCode);
}

VoiceoverRecorder::MicrophoneRefusal VoiceoverRecorder::refusalOf(const Error& error) {
    if (error == noMicrophone())
        return MicrophoneRefusal::noMicrophone;
    const Error* cause = error.underlying.get();
    if (cause && cause->domain == Error::kDomain && cause->code == kAudioErrorCode)
        return MicrophoneRefusal::soundServer;
    return MicrophoneRefusal::accessOff;
}

VoiceoverRecorder::VoiceoverRecorder() = default;

VoiceoverRecorder::~VoiceoverRecorder() {
    if (auto take = claim(std::nullopt))
        tearDown(take, false);
}

bool VoiceoverRecorder::isActive(const Uuid& id) const {
    std::lock_guard lock(lock_);
    return active_ && active_->id == id;
}

std::shared_ptr<VoiceoverRecorder::ActiveTake> VoiceoverRecorder::claim(
    const std::optional<Uuid>& id) {
    std::lock_guard lock(lock_);
    if (!active_ || (id && active_->id != *id))
        return nullptr;
    return std::exchange(active_, nullptr);
}

std::optional<double> VoiceoverRecorder::firstSampleHostTime() const {
    std::lock_guard lock(lock_);
    return firstSampleHostTime_;
}

Result<void> VoiceoverRecorder::start(const std::filesystem::path& path) {
    const Error busy = cannotStart("A voiceover is already being recorded.");
    {
        std::lock_guard lock(lock_);
        if (active_)
            return busy;
    }
    if (!requestAccess())
        return permissionDenied();
    std::error_code made;
    std::filesystem::create_directories(path.parent_path(), made);
    if (made)
        return cannotStart(made.message());
    auto writer = VoiceoverTakeWriter::create(path);
    if (!writer)
        return cannotStart(writer.error().message);

    auto take = std::make_shared<ActiveTake>();
    take->id = Uuid::random();
    take->file = std::move(writer.value());
    const Uuid id = take->id;
    {
        std::lock_guard lock(lock_);
        if (active_) {
            take->file->discard();
            return busy;
        }
        active_ = take;
        firstSampleHostTime_.reset();
        interruptionReported_ = false;
    }

    bool fed = false;
    queue_.sync([&] {
        if (!isActive(id))
            return;
        feedID_ = id;
        feedFile_ = take->file.get();
        accepting_ = true;
        pendingPeak_ = 0;
        lastLevelNs_.reset();
        fed = true;
    });
    if (!fed)
        return cancellationError();

    enum class Launch { running, failed, cancelled };
    Launch launch = Launch::cancelled;
    Error failure;
    std::string device;
    sessionQueue_.sync([&] {
        if (!isActive(id))
            return;
        AudioSourceOptions options;
        options.channels = 1;
        options.requireInputDevice = true;
        options.onFailure = [this, id](AudioStreamFailure kind, const Error& error) {
            if (kind == AudioStreamFailure::deviceRemoved)
                interrupt(id, noMicrophone(), "microphone disconnected");
            else
                interrupt(id, error, "capture runtime error");
        };
        take->source = makePulseAudioSource(AudioInput::microphone, std::move(options));
        auto started = take->source->start(
            queue_, [this, id](std::shared_ptr<const AudioChunk> chunk) { this->take(id, chunk); });
        if (started) {
            launch = Launch::running;
            device = take->source->deviceName();
        } else {
            launch = Launch::failed;
            failure = started.error();
        }
    });
    switch (launch) {
        case Launch::running:
            if (!isActive(id))
                return cancellationError();
            Diagnostics::log("voiceover: recording from “" + device + "”");
            return {};
        case Launch::failed:
            if (auto claimed = claim(id)) {
                tearDown(claimed, false);
                // The sound server's own error stays attached: it tells a microphone
                // that cannot be opened apart from a take file that cannot be written.
                if (failure.code == kNoMicrophoneErrorCode)
                    return noMicrophone().causedBy(failure);
                return cannotStart(failure.message).causedBy(failure);
            }
            return cancellationError();
        case Launch::cancelled:
            break;
    }
    return cancellationError();
}

std::optional<VoiceoverRecorder::Take> VoiceoverRecorder::stop() {
    auto take = claim(std::nullopt);
    if (!take)
        return std::nullopt;
    auto kept = tearDown(take, true);
    if (kept) {
        char line[64];
        std::snprintf(line, sizeof line, "voiceover: take finished — %.2f s", kept->duration);
        Diagnostics::log(line);
    }
    return kept;
}

void VoiceoverRecorder::cancel() {
    auto take = claim(std::nullopt);
    if (!take)
        return;
    tearDown(take, false);
    Diagnostics::log("voiceover: take cancelled");
}

std::optional<VoiceoverRecorder::Take> VoiceoverRecorder::tearDown(
    const std::shared_ptr<ActiveTake>& take, bool keepFile) {
    // The stream stops first; chunks it already queued are still written below.
    sessionQueue_.sync([&] {
        if (take->source)
            take->source->stop();
    });
    queue_.sync([&] {
        if (feedID_ == take->id) {
            accepting_ = false;
            feedID_.reset();
            feedFile_ = nullptr;
        }
    });
    VoiceoverTakeWriter& file = *take->file;
    if (!keepFile) {
        file.discard();
        return std::nullopt;
    }
    bool finished = file.finish();
    double written = file.writtenSeconds();
    bool usable =
        finished && file.firstPTS() && std::isfinite(written) && written > 0 && file.firstHostTime;
    if (!usable) {
        if (auto error = file.error())
            Diagnostics::log("voiceover: take not saved — " + error->message);
        file.discard();
        return std::nullopt;
    }
    logGaps(file);
    return Take{file.path(), *file.firstHostTime, written};
}

// Data queue.
void VoiceoverRecorder::take(const Uuid& id, const std::shared_ptr<const AudioChunk>& chunk) {
    if (!accepting_ || feedID_ != id || !feedFile_)
        return;
    VoiceoverTakeWriter& file = *feedFile_;
    bool hadFirst = file.firstPTS().has_value();
    if (!file.append(*chunk)) {
        accepting_ = false;
        auto error = file.error();
        interrupt(id, error ? *error : cannotStart("The take couldn’t be written."),
                  "writer failed");
        return;
    }
    if (!hadFirst && file.firstPTS()) {
        double host = nanosecondsToSeconds(*file.firstPTS());
        file.firstHostTime = host;
        std::lock_guard lock(lock_);
        if (active_ && active_->id == id)
            firstSampleHostTime_ = host;
    }
    meter(*chunk, id);
}

// Data queue. The first chunk reports at once, then at most one report per 50 ms of
// sound, carrying the loudest peak since the last.
void VoiceoverRecorder::meter(const AudioChunk& chunk, const Uuid& id) {
    pendingPeak_ = std::max(pendingPeak_, VoiceoverTakeWriter::peakLevel(chunk));
    if (lastLevelNs_ && chunk.ptsNs - *lastLevelNs_ < kLevelIntervalNs)
        return;
    lastLevelNs_ = chunk.ptsNs;
    float level = std::exchange(pendingPeak_, 0.0f);
    if (onLevel && isActive(id))
        onLevel(level);
}

// Any thread (the sound thread, the data queue). Reported once per take; the take stays
// active so what was written can still be kept.
void VoiceoverRecorder::interrupt(const Uuid& id, const Error& error, const std::string& reason) {
    {
        std::lock_guard lock(lock_);
        if (!active_ || active_->id != id || interruptionReported_)
            return;
        interruptionReported_ = true;
    }
    Diagnostics::log("voiceover: interrupted — " + reason + ": " + error.message);
    sessionQueue_.async([this, id, error] {
        std::shared_ptr<ActiveTake> take;
        {
            std::lock_guard lock(lock_);
            if (active_ && active_->id == id)
                take = active_;
        }
        if (!take)
            return;
        if (take->source)
            take->source->stop();
        if (onInterruption && isActive(id))
            onInterruption(error);
    });
}

void VoiceoverRecorder::logGaps(const VoiceoverTakeWriter& writer) {
    if (writer.filledGaps() < 1 && !(writer.unfilledSeconds() > 0))
        return;
    char text[128];
    std::snprintf(text, sizeof text,
                  "voiceover: mic stream had %lld gap(s) — %.0f ms filled with silence",
                  static_cast<long long>(writer.filledGaps()), writer.filledSeconds() * 1000);
    std::string line = text;
    if (writer.droppedBuffers() > 0) {
        line +=
            ", " + std::to_string(writer.droppedBuffers()) + " buffer(s) the encoder couldn’t take";
    }
    if (writer.unfilledSeconds() > 0) {
        std::snprintf(text, sizeof text, "; %.0f ms NOT filled — the take is out of sync after it",
                      writer.unfilledSeconds() * 1000);
        line += text;
    }
    Diagnostics::log(line);
}

}  // namespace vm
