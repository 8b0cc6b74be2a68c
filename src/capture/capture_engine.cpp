#include "capture/capture_engine.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <sstream>

#include "base/monotonic_clock.h"
#include "base/paths.h"
#include "capture/capture_errors.h"
#include "capture/capture_rates.h"
#include "capture/cursor_images.h"
#include "capture/free_space.h"
#include "capture/recording_recovery.h"
#include "models/activity_log.h"
#include "models/events_file.h"
#include "platform/session/notification_server.h"
#include "platform/session/sleep_watcher.h"
#include "platform/x11/display_watcher.h"
#include "platform/x11/own_windows.h"
#include "platform/x11/x11_desktop.h"

namespace vm {

struct CaptureEngine::Prepared {
    const char* kind = "fullScreen";
    Rect region;  // global points
    double scale = 1.0;
    PixelSize pixelSize;
    bool hideNotifications = false;
    uint32_t displayID = 0;
    std::optional<uint32_t> windowID;
    Rect displayBounds;
};

CaptureEngine::CaptureEngine(Options options) : options_(std::move(options)) {
    if (options_.recordingsRoot.empty())
        options_.recordingsRoot = paths::recordingsRoot();
    if (!options_.log)
        options_.log = [](std::string_view line) { Diagnostics::log(line); };
    if (!options_.hideMenuBar)
        options_.hideMenuBar = [] { return true; };
    if (!options_.hideNotifications)
        options_.hideNotifications = [] { return true; };
    setAside_ = recoverInterruptedRecordings(options_.recordingsRoot, options_.log).setAside;
}

CaptureEngine::~CaptureEngine() {
    controlQueue_.sync([] {});
    (void)stop();
    // The sources opened for a start that never came hand their sound to outputQueue_,
    // which goes before them.
    releaseSound();
    soundQueue_.sync([] {});
}

void CaptureEngine::publish(const std::function<void()>& change) {
    {
        std::lock_guard lock(stateMutex_);
        change();
    }
    if (options_.onChange)
        options_.onChange();
}

void CaptureEngine::log(std::string_view line) {
    options_.log(line);
}

void CaptureEngine::registerOwnWindow(uint32_t window) {
    vm::registerOwnWindow(window);
}

void CaptureEngine::unregisterOwnWindow(uint32_t window) {
    vm::unregisterOwnWindow(window);
}

void CaptureEngine::start(const CaptureTarget& target, bool systemAudio, bool microphone,
                          bool keystrokes, bool camera) {
    {
        std::lock_guard lock(stateMutex_);
        if (state_.kind != StateKind::idle)
            return;
        state_ = {StateKind::preparing, {}};
        lastError_.reset();
        permissionDenied_ = false;
    }
    if (options_.onChange)
        options_.onChange();
    auto prepared = prepare(target, systemAudio, microphone, keystrokes, camera);
    if (!prepared) {
        failStart(prepared.error());
        return;
    }
    auto launched = launch(*prepared, systemAudio, microphone, keystrokes, camera);
    if (!launched) {
        failStart(launched.error());
        return;
    }
    recordedDisplayID_ = prepared->displayID;
    recordedWindowID_ = prepared->windowID;
    recordedDisplayBounds_ = prepared->displayBounds;
    publish([&] {
        currentTarget_ = target;
        state_ = {StateKind::recording, Date::now()};
    });
    installInterruptionObservers();
}

namespace {

std::string decimal(double v) {
    std::ostringstream out;
    out << v;
    std::string text = out.str();
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

}  // namespace

Result<CaptureEngine::Prepared> CaptureEngine::prepare(const CaptureTarget& target, bool, bool,
                                                       bool, bool) {
    auto desktop = X11Desktop::open();
    if (!desktop)
        return desktop.error();
    std::vector<Screen> screens = (*desktop)->screens();
    Prepared p;
    const Screen* screen = nullptr;
    switch (target.kind) {
        case CaptureTarget::Kind::display:
            if (screens.empty())
                return noDisplayError();
            screen = screenWithDisplayID(screens, target.display);
            if (!screen)
                screen = &screens.front();
            p.region = recordedRegion(*screen, options_.hideMenuBar());
            break;
        case CaptureTarget::Kind::area:
            screen = screenWithDisplayID(screens, target.display);
            if (!screen)
                return screenGoneError();
            p.kind = "area";
            p.region = clampArea(target.rect, screen->frame, 80);
            break;
        case CaptureTarget::Kind::window: {
            auto frame = (*desktop)->frameOfWindow(target.window.id);
            if (!frame)
                return windowGoneError();
            p.kind = "window";
            p.region = *frame;
            p.windowID = target.window.id;
            screen = screenContaining(screens, p.region);
            break;
        }
    }
    if (screen) {
        p.scale = screen->scale;
        p.displayID = screen->displayID;
        p.displayBounds = screen->frame;
    }
    p.pixelSize = evenPixelSize(p.region.size(), p.scale);
    Size display = screen ? screen->frame.size() : Size{};
    // Our own windows are always kept out (a window recording holds only its window).
    if (target.kind != CaptureTarget::Kind::window) {
        p.hideNotifications = options_.hideNotifications();
        const char* notifications = !p.hideNotifications          ? "allowed"
                                    : notificationServerRunning() ? "excluded"
                                                                  : "not listed";
        log(std::string("capture exclusion — Vellomark excluded · notifications ") + notifications);
    }
    std::ostringstream line;
    line << "capture " << p.kind << " — region " << int64_t(p.region.width) << "×"
         << int64_t(p.region.height) << " pt → video " << p.pixelSize.width << "×"
         << p.pixelSize.height << " px @" << decimal(p.scale) << "× (display "
         << int64_t(display.width) << "×" << int64_t(display.height) << " @" << decimal(p.scale)
         << "×)";
    log(line.str());
    pixelSize_ = p.pixelSize;
    captureScale_ = p.scale;

    auto capacity = availableCapacity(options_.recordingsRoot);
    int64_t needed =
        estimatedBytesPerSecond(p.pixelSize.width, p.pixelSize.height) * kFreeSpaceSeconds;
    if (capacity && *capacity < uintmax_t(needed))
        return diskSpaceError();

    auto folder = RecordingSession::newSessionFolder(options_.recordingsRoot, Date::now());
    if (!folder)
        return folder.error();
    sessionFolder_ = *folder;
    publish([&] { currentSessionName_ = folder->filename().string(); });
    return p;
}

Result<void> CaptureEngine::launch(Prepared& p, bool systemAudio, bool microphone, bool keystrokes,
                                   bool camera) {
    const auto& folder = *sessionFolder_;
    // The journal comes first: from here on, a crash leaves a folder the next start
    // recovers or sets aside, never one it passes over.
    journalZeroNs_ = -1;
    auto journal = EventJournal::create(folder, {p.pixelSize.width, p.pixelSize.height, p.scale});
    if (journal) {
        journal_ = std::move(journal.value());
    } else {
        log("capture — a crash would lose this recording's events: " + journal.error().message);
    }
    if (camera) {
        std::unique_ptr<CameraSource> source =
            options_.makeCamera ? options_.makeCamera() : nullptr;
        if (source) {
            cameraRecorder_ =
                std::make_unique<CameraRecorder>(std::move(source), options_.makeWriter);
        }
        if (!cameraRecorder_ || !cameraRecorder_->start(folder / RecordingSession::kCameraMovie)) {
            cameraRecorder_.reset();
            log("camera skipped — CameraRecorder failed to start");
        }
    }
    CaptureMovieSettings settings;
    settings.path = folder / RecordingSession::kCaptureMovie;
    settings.size = p.pixelSize;
    settings.frameRate = ScreenGrabber::kMaxFramesPerSecond;
    settings.bitRate = videoBitRate(p.pixelSize.width, p.pixelSize.height);
    settings.keyFrameInterval = 2.0;
    settings.audioTracks = int(systemAudio) + int(microphone);
    auto pipeline = EncodingPipeline::open([&] { return options_.makeWriter(settings); });
    if (!pipeline)
        return pipeline.error().message.empty() ? writerStartError() : pipeline.error();
    pipeline_ = std::move(pipeline.value());
    {
        std::lock_guard lock(stopMutex_);
        stopNs_.reset();
    }
    outputQueue_.sync([this, tracks = settings.audioTracks] {
        firstPtsNs_.reset();
        lastPtsNs_.reset();
        writerFailed_ = false;
        framesAfterStop_ = 0;
        soundEndsNs_.assign(size_t(tracks), std::nullopt);
    });

    auto grabber = makeX11ScreenGrabber();
    if (!grabber)
        return grabber.error();
    grabber_ = std::move(grabber.value());
    grabber_->setExcludesNotifications(p.hideNotifications);
    // The sound streams run before the picture starts, so every track has sound from the
    // first frame on.
    auto soundFrom = takeSound(systemAudio, microphone);
    if (!soundFrom)
        return soundFrom.error();
    const int64_t zero = soundFrom.value();
    for (int64_t now = monotonicNanoseconds(); now < zero; now = monotonicNanoseconds()) {
        timespec until{time_t(zero / 1'000'000'000), long(zero % 1'000'000'000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    }

    mouse_.start(p.region, {double(p.pixelSize.width), double(p.pixelSize.height)}, p.windowID,
                 keystrokes);
    if (journal_) {
        journal_->startAppending([this] {
            int64_t zero = journalZeroNs_.load();
            return EventJournal::Batch{
                zero < 0 ? std::nullopt : std::optional(nanosecondsToSeconds(zero)),
                mouse_.takeIncrement()};
        });
    }
    GrabTarget target{p.region, p.windowID.value_or(0), p.pixelSize};
    auto started = grabber_->start(
        target, outputQueue_, [this](auto frame) { handleFrame(frame); },
        [this](const Error& error) { streamStopped(error); });
    if (!started)
        return started.error();
    return {};
}

void CaptureEngine::prepareSound(bool systemAudio, bool microphone) {
    soundQueue_.async([this, systemAudio, microphone] { openSound(systemAudio, microphone); });
}

void CaptureEngine::releaseSound() {
    soundQueue_.async([this] { preparedSound_.reset(); });
}

void CaptureEngine::openSound(bool systemAudio, bool microphone) {
    if (preparedSound_ && preparedSound_->systemAudio == systemAudio &&
        preparedSound_->microphone == microphone && !preparedSound_->error &&
        !preparedSoundFailed_) {
        return;
    }
    preparedSound_.reset();
    // Only a start that is coming may take the early sound over; a running recording's is
    // its own.
    if (state().kind == StateKind::recording || state().kind == StateKind::stopping)
        return;
    PreparedSound prepared{systemAudio, microphone, {}, {}, std::nullopt};
    preparedSoundFailed_ = false;
    outputQueue_.sync([this, tracks = size_t(int(systemAudio) + int(microphone))] {
        firstPtsNs_.reset();
        earlySound_.assign(tracks, {});
    });
    // A sound source the system stops (its server gone, its device removed) ends the
    // recording as the picture's end does: a recording that silently goes on without its
    // sound is one the user finds out about too late. Before the start it is opened again.
    AudioSourceOptions soundOptions;
    soundOptions.onFailure = [this](AudioStreamFailure, const Error& error) {
        preparedSoundFailed_ = true;
        streamStopped(error);
    };
    if (systemAudio) {
        prepared.sources.push_back(makePulseAudioSource(AudioInput::systemAudio, soundOptions));
        prepared.names.emplace_back("system audio");
    }
    if (microphone) {
        prepared.sources.push_back(makePulseAudioSource(AudioInput::microphone, soundOptions));
        prepared.names.emplace_back("microphone");
    }
    for (size_t track = 0; track < prepared.sources.size(); ++track) {
        auto begun = prepared.sources[track]->start(
            outputQueue_, [this, track](auto chunk) { handleAudio(int(track), chunk); });
        if (!begun) {
            prepared.error = begun.error();
            break;
        }
    }
    preparedSound_ = std::move(prepared);
}

Result<int64_t> CaptureEngine::takeSound(bool systemAudio, bool microphone) {
    PreparedSound taken;
    soundQueue_.sync([&] {
        openSound(systemAudio, microphone);
        if (preparedSound_)
            taken = std::move(*preparedSound_);
        preparedSound_.reset();
    });
    // The sources stop with the recording, or with the failed start.
    audioSources_ = std::move(taken.sources);
    audioNames_ = std::move(taken.names);
    if (taken.error)
        return *taken.error;
    // The picture starts as soon as every stream runs: the sound heard from then on is on
    // its way, however late a source hands it on, and the writer puts it at its time. Only
    // a monitor's first sound may lie ahead (what its output had taken before the stream
    // opened never reaches it), and the picture starts no earlier, so every track has
    // sound from the first frame on.
    const int64_t asked = monotonicNanoseconds();
    int64_t zero = asked;
    for (size_t track = 0; track < audioSources_.size(); ++track) {
        if (auto from = audioSources_[track]->awaitFirstSound()) {
            zero = std::max(zero, *from);
        } else {
            log("capture — " + audioNames_[track] +
                ": no sound came by the start; silence stands in until it does");
        }
    }
    return std::min(zero, asked + AudioSource::kMaxStopWaitNs);
}

void CaptureEngine::failStart(const Error& error) {
    mouse_.stop();
    endRecording(true, [&] {
        permissionDenied_ = false;
        lastError_ = friendlyError(error);
    });
}

// Ends what a start made, whether the start failed or the recording was stopped: the
// sources are stopped (each stop is idempotent, so a stop's own earlier ones stand), what
// they handed on is handled, and everything goes in the order the data flows. Then the
// engine is idle again, with `change` published in the same step.
void CaptureEngine::endRecording(bool discardFolder, const std::function<void()>& change) {
    if (grabber_)
        grabber_->stop();
    for (auto& source : audioSources_)
        source->stop();
    if (cameraRecorder_)
        (void)cameraRecorder_->stop();
    // Sound opened for the next start finds no first frame and is held for it.
    outputQueue_.sync([this] {
        firstPtsNs_.reset();
        earlySound_.clear();
    });
    journal_.reset();
    cameraRecorder_.reset();
    grabber_.reset();
    audioSources_.clear();
    audioNames_.clear();
    pipeline_.reset();
    if (sessionFolder_ && discardFolder) {
        std::error_code ignored;
        std::filesystem::remove_all(*sessionFolder_, ignored);
    }
    sessionFolder_.reset();
    recordedDisplayID_.reset();
    recordedWindowID_.reset();
    recordedDisplayBounds_.reset();
    publish([&] {
        change();
        currentSessionName_.reset();
        currentTarget_.reset();
        state_ = {StateKind::idle, {}};
    });
}

int64_t CaptureEngine::markStop() {
    std::lock_guard lock(stopMutex_);
    stopNs_ = monotonicNanoseconds();
    return *stopNs_;
}

std::optional<int64_t> CaptureEngine::stopMoment() const {
    std::lock_guard lock(stopMutex_);
    return stopNs_;
}

// On outputQueue_.
void CaptureEngine::handleFrame(std::shared_ptr<const ScreenFrame> frame) {
    if (!pipeline_)
        return;
    if (pipeline_->failed()) {
        writerFailed_ = true;
        return;
    }
    // A picture of a change after the stop's moment shows what the recording no longer
    // holds. The first picture is the screen the recording started on, even when a stop
    // that came at once was quicker than the grab: such a recording keeps it.
    if (const auto end = stopMoment(); end && firstPtsNs_ && frame->ptsNs > *end) {
        ++framesAfterStop_;
        return;
    }
    const bool first = !firstPtsNs_;
    if (first) {
        firstPtsNs_ = frame->ptsNs;
        journalZeroNs_ = frame->ptsNs;
    }
    lastPtsNs_ = frame->ptsNs;
    pipeline_->offerVideo(frame, nanosecondsToSeconds(frame->ptsNs - *firstPtsNs_));
    if (!first)
        return;
    for (size_t track = 0; track < earlySound_.size(); ++track) {
        for (auto& chunk : earlySound_[track])
            offerSound(int(track), std::move(chunk));
        earlySound_[track].clear();
    }
}

// On outputQueue_. Sound that comes before the first frame waits for it: the part heard
// from the frame's moment on is the track's start.
void CaptureEngine::handleAudio(int track, std::shared_ptr<const AudioChunk> chunk) {
    if (!firstPtsNs_) {
        if (size_t(track) < earlySound_.size()) {
            auto& held = earlySound_[size_t(track)];
            held.push_back(std::move(chunk));
            if (held.size() > kMaxEarlyChunks)
                held.pop_front();
        }
        return;
    }
    offerSound(track, std::move(chunk));
}

// On outputQueue_. The movie starts with a picture, so sound heard before the first frame
// is cut; so is sound after the stop's moment, so every track ends with the recording.
void CaptureEngine::offerSound(int track, std::shared_ptr<const AudioChunk> chunk) {
    if (!pipeline_ || !firstPtsNs_)
        return;
    if (pipeline_->failed()) {
        writerFailed_ = true;
        return;
    }
    const auto nsOf = [](int64_t frames) {
        return frames * 1'000'000'000 / AudioChunk::kSampleRate;
    };
    if (chunk->ptsNs < *firstPtsNs_) {
        const int64_t early =
            (*firstPtsNs_ - chunk->ptsNs) * AudioChunk::kSampleRate / 1'000'000'000;
        if (early >= chunk->frameCount())
            return;
        auto cut = std::make_shared<AudioChunk>(*chunk);
        cut->samples.erase(cut->samples.begin(), cut->samples.begin() + early * chunk->channels);
        cut->ptsNs += nsOf(early);
        chunk = std::move(cut);
    }
    if (const auto end = stopMoment()) {
        if (chunk->ptsNs >= *end)
            return;
        const int64_t frames = (*end - chunk->ptsNs) * AudioChunk::kSampleRate / 1'000'000'000;
        if (frames < chunk->frameCount()) {
            auto cut = std::make_shared<AudioChunk>(*chunk);
            cut->samples.resize(size_t(frames * chunk->channels));
            chunk = std::move(cut);
        }
    }
    soundEndsNs_[size_t(track)] = chunk->ptsNs + nsOf(chunk->frameCount());
    pipeline_->offerAudio(track, chunk, nanosecondsToSeconds(chunk->ptsNs - *firstPtsNs_));
}

// On outputQueue_, once the sources have stopped: the sound that never came, from where a
// track's sound ends to the stop, is silence (the writer fills up to a chunk's time).
void CaptureEngine::fillSoundToStop() {
    const auto stopNs = stopMoment();
    if (!pipeline_ || !firstPtsNs_ || !stopNs || pipeline_->failed())
        return;
    for (size_t track = 0; track < soundEndsNs_.size(); ++track) {
        const int64_t end = std::max(soundEndsNs_[track].value_or(*firstPtsNs_), *firstPtsNs_);
        const double missing = nanosecondsToSeconds(*stopNs - end);
        if (missing <= 0.001)
            continue;
        pipeline_->offerAudio(int(track), std::make_shared<AudioChunk>(),
                              nanosecondsToSeconds(*stopNs - *firstPtsNs_));
        std::ostringstream line;
        line << "capture — " << audioNames_[track] << ": the last " << std::fixed
             << std::setprecision(2) << missing
             << " s of sound did not come by the stop; silence stands in";
        log(line.str());
    }
}

// The picture or a sound track will not come again (the X server or the sound server went
// away, the recorded window was closed, a sound device was removed): on outputQueue_ or on
// a sound source's thread. The recording is saved as far as it got, and the user is told
// why.
void CaptureEngine::streamStopped(const Error& error) {
    controlQueue_.async([this, error] {
        if (state().kind != StateKind::recording)
            return;
        publish([&] { lastError_ = "Recording was stopped by the system: " + error.message; });
        (void)stop();
    });
}

void CaptureEngine::installInterruptionObservers() {
    std::lock_guard lock(observersMutex_);
    auto sleep = SleepWatcher::start([this] { controlQueue_.async([this] { (void)stop(); }); });
    if (sleep) {
        sleepWatcher_ = std::move(sleep.value());
    } else {
        log("capture — system sleep is not watched: " + sleep.error().message);
    }
    auto displays =
        DisplayWatcher::start([this] { controlQueue_.async([this] { checkDisplays(); }); });
    if (displays)
        displayWatcher_ = std::move(displays.value());
}

void CaptureEngine::removeInterruptionObservers() {
    std::lock_guard lock(observersMutex_);
    sleepWatcher_.reset();
    displayWatcher_.reset();
}

// On controlQueue_: a display or area recording ends when its display is gone, moved or
// resized; a window recording goes on.
void CaptureEngine::checkDisplays() {
    if (state().kind != StateKind::recording || recordedWindowID_ || !recordedDisplayID_)
        return;
    auto desktop = X11Desktop::open();
    if (!desktop)
        return;
    auto screens = (*desktop)->screens();
    const Screen* screen = screenWithDisplayID(screens, *recordedDisplayID_);
    if (screen && (!recordedDisplayBounds_ || screen->frame == *recordedDisplayBounds_))
        return;
    (void)stop();
}

std::optional<RecordingSession> CaptureEngine::stop() {
    {
        std::lock_guard lock(stateMutex_);
        if (state_.kind != StateKind::recording)
            return std::nullopt;
        state_ = {StateKind::stopping, state_.startedAt};
    }
    // The recording ends when the stop is asked for: the picture, every sound track, the
    // pointer and keys and the duration all end at this one moment, however long what
    // follows takes on a busy machine. What was grabbed or heard after it is not written.
    const int64_t stopNs = markStop();
    const double stopTime = nanosecondsToSeconds(stopNs);
    if (options_.onChange)
        options_.onChange();
    pipeline_->endStill();
    grabber_->stop();
    mouse_.stopAt(stopTime);
    if (journal_)
        journal_->stopAppending();
    removeInterruptionObservers();
    // A display check queued before the stop may still read the recorded display; it ends
    // here (and sees the stop under way) before the stop goes on to reset that display.
    // A stop that runs on the control queue is that queue's only work at this moment.
    if (!controlQueue_.isCurrent())
        controlQueue_.sync([] {});
    // The sound heard up to the stop is still on its way; each source is read until it
    // has come, within what the source says it takes.
    for (auto& source : audioSources_)
        (void)source->stopAt(stopNs);
    std::optional<double> cameraFirst;
    if (cameraRecorder_)
        cameraFirst = cameraRecorder_->stop();
    std::optional<int64_t> first, last;
    bool writerFailed = false;
    uint64_t afterStop = 0;
    outputQueue_.sync([&] {
        fillSoundToStop();
        first = firstPtsNs_;
        last = lastPtsNs_;
        writerFailed = writerFailed_;
        afterStop = framesAfterStop_;
    });
    // The picture lasts as long as the recording, whatever the encoder had time to write.
    std::optional<double> duration;
    if (first)
        duration = std::max(stopTime - nanosecondsToSeconds(*first), 0.1);
    Result<void> finished = pipeline_->finish(duration);
    auto counters = pipeline_->counters();
    if (counters.silenceAtStart) {
        std::ostringstream line;
        line << "capture — no sound came within " << EncodingPipeline::kFirstSoundWaitSeconds
             << " s of the first picture; silence stands in at the start";
        log(line.str());
    }
    auto grabbed = grabber_->counters();
    {
        std::lock_guard lock(stateMutex_);
        statistics_ = {grabbed.delivered, grabbed.missed + grabbed.dropped + counters.framesDropped,
                       counters.framesWritten, afterStop};
    }
    std::optional<RecordingSession> session;
    std::optional<std::string> failure;
    if (finished && !writerFailed && sessionFolder_ && first && last) {
        session = save(nanosecondsToSeconds(*first), *duration, cameraFirst);
    } else if (!finished || writerFailed) {
        std::optional<Error> cause;
        if (!finished)
            cause = finished.error();
        failure = saveFailureMessage(cause);
    }
    endRecording(!session, [&] {
        if (failure)
            lastError_ = failure;
    });
    return session;
}

std::optional<RecordingSession> CaptureEngine::save(double zero, double duration,
                                                    std::optional<double> cameraFirst) {
    const auto& folder = *sessionFolder_;
    EventsFile events;
    events.meta.pixelWidth = pixelSize_.width;
    events.meta.pixelHeight = pixelSize_.height;
    events.meta.scale = captureScale_;
    events.meta.duration = duration;
    events.meta.createdAt = Date::now();
    std::error_code ignored;
    if (cameraFirst && std::filesystem::exists(folder / RecordingSession::kCameraMovie, ignored)) {
        events.meta.cameraDelay = zero - *cameraFirst;
    }
    for (const auto& s : mouse_.collectSamples(zero, duration)) {
        events.samples.push_back({s.t, s.x, s.y});
    }
    for (const auto& c : mouse_.collectClicks(zero, duration)) {
        events.clicks.push_back({c.t, c.x, c.y});
    }
    if (auto cursors = mouse_.collectCursors(zero, duration)) {
        if (auto saved = saveCursorImages(folder, *cursors)) {
            events.cursorShapes = std::move(saved->shapes);
            events.cursorTrack = std::move(saved->track);
        }
    }
    if (auto keys = mouse_.collectKeystrokes(zero, duration)) {
        events.keystrokes.emplace();
        for (const auto& k : *keys)
            events.keystrokes->push_back({k.t, k.text});
    }
    // A folder without its event log is no recording: report it as not saved.
    auto written = events.save(folder / RecordingSession::kEventsFile);
    if (!written) {
        std::filesystem::remove_all(folder, ignored);
        publish([&] { lastError_ = saveFailureMessage(written.error()); });
        return std::nullopt;
    }
    if (journal_)
        journal_->remove();
    return RecordingSession{folder};
}

void CaptureEngine::refreshDisplays(std::optional<uint32_t> savedID,
                                    std::optional<std::string> savedName) {
    auto desktop = X11Desktop::open();
    if (!desktop) {
        publish([&] {
            permissionDenied_ = true;
            lastError_ = "Screen recording permission is required.";
        });
        return;
    }
    std::vector<DisplayInfo> displays;
    for (const auto& s : (*desktop)->screens()) {
        displays.push_back({s.displayID, s.name.empty() ? "Display" : s.name, int(s.frame.width),
                            int(s.frame.height)});
    }
    publish([&] {
        availableDisplays_ = displays;
        selectedDisplayID_ = resolveSelection(
            selectedDisplayID_, savedID,
            savedName ? std::optional<std::string_view>(*savedName) : std::nullopt, displays);
        lastError_.reset();
        permissionDenied_ = false;
    });
}

void CaptureEngine::selectDisplay(uint32_t id) {
    std::optional<std::string> name;
    publish([&] {
        selectedDisplayID_ = id;
        for (const auto& d : availableDisplays_) {
            if (d.id == id) {
                name = d.name;
                break;
            }
        }
    });
    if (options_.rememberDisplay)
        options_.rememberDisplay(id, name);
}

CaptureEngine::CaptureState CaptureEngine::state() const {
    std::lock_guard lock(stateMutex_);
    return state_;
}
std::optional<std::string> CaptureEngine::currentSessionName() const {
    std::lock_guard lock(stateMutex_);
    return currentSessionName_;
}
std::optional<std::string> CaptureEngine::lastError() const {
    std::lock_guard lock(stateMutex_);
    return lastError_;
}
bool CaptureEngine::permissionDenied() const {
    std::lock_guard lock(stateMutex_);
    return permissionDenied_;
}
std::vector<DisplayInfo> CaptureEngine::availableDisplays() const {
    std::lock_guard lock(stateMutex_);
    return availableDisplays_;
}
std::optional<uint32_t> CaptureEngine::selectedDisplayID() const {
    std::lock_guard lock(stateMutex_);
    return selectedDisplayID_;
}
std::optional<CaptureTarget> CaptureEngine::currentTarget() const {
    std::lock_guard lock(stateMutex_);
    return currentTarget_;
}
CaptureEngine::Statistics CaptureEngine::lastStatistics() const {
    std::lock_guard lock(stateMutex_);
    return statistics_;
}

}  // namespace vm
