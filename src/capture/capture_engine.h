#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/serial_queue.h"
#include "capture/camera_recorder.h"
#include "capture/capture_target.h"
#include "capture/capture_writer.h"
#include "capture/encoding_pipeline.h"
#include "capture/event_journal.h"
#include "capture/mouse_tracker.h"
#include "capture/recording_recovery.h"
#include "models/recording_session.h"
#include "platform/audio/audio_source.h"
#include "platform/x11/screen_grabber.h"

namespace vm {

class DisplayWatcher;
class SleepWatcher;

// Records one screen recording at a time into a new recording folder: "capture.mov"
// (screen, then system audio, then microphone), "camera.mov" when the webcam is on,
// "cursors/" and "events.json".
//
// Data flow: the screen grabber and the audio sources hand samples to the capture queue
// "com.vellomark.capture", whose handler stamps them against the first frame and offers
// them to the encoding pipeline (its own thread, bounded queue; the handler never waits
// and drops what does not fit). The tracker samples the pointer on its own thread.
//
// Threads: start, stop and refreshDisplays are called from one controlling thread (the
// application's main thread); they block while they work. The engine stops a recording by
// itself (display changed or gone, system sleep, X server or sound server gone) on its own
// queue. Published state
// is read through the getters from any thread; onChange is called after every change, on the thread
// that made it.
class CaptureEngine {
  public:
    enum class StateKind { idle, preparing, recording, stopping };
    struct CaptureState {
        StateKind kind = StateKind::idle;
        Date startedAt;  // for recording
        bool operator==(const CaptureState&) const = default;
    };

    struct Options {
        std::filesystem::path recordingsRoot;  // empty: paths::recordingsRoot()
        // The user's choices, read at each start; empty: on. Whether a display recording
        // leaves out the desktop's top panel, and whether display and area recordings
        // keep the notification pop-ups out.
        std::function<bool()> hideMenuBar;
        std::function<bool()> hideNotifications;
        // Keeps the user's display choice ("selectedDisplayID", and "selectedDisplayName"
        // when the display is listed; nothing leaves the stored name as it was).
        std::function<void(uint32_t id, std::optional<std::string> name)> rememberDisplay;
        CaptureWriterFactory makeWriter = makeMovieFileWriter;
        // Makes the webcam source.
        std::function<std::unique_ptr<CameraSource>()> makeCamera = makeV4l2CameraSource;
        std::function<void()> onChange;
        // Activity-log lines; empty: Diagnostics::log.
        std::function<void(std::string_view)> log;
    };

    // Building the engine first recovers the recordings a crash cut short under the
    // recordings root (recoverInterruptedRecordings), so they list like any other.
    explicit CaptureEngine(Options options);

    // The folders of the recordings a crash cut short that building the engine could not
    // recover, set aside under new names. Each is found once, so the application tells the
    // user of it once.
    const std::vector<std::filesystem::path>& setAsideRecordings() const { return setAside_; }
    ~CaptureEngine();
    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    // Starts a recording; the outcome shows in the published state: recording, or idle
    // with lastError. Ignored unless idle.
    void start(const CaptureTarget& target, bool systemAudio, bool microphone, bool keystrokes,
               bool camera);
    // Opens the sound streams of a start that is coming (during the countdown), so they run
    // by the recording's first moment and the start need not wait for them: a stream takes
    // a while to open on a busy machine, and an output's monitor gives its first sound only
    // as far ahead as the output takes its sound. Returns at once; the streams open in the
    // background. A start with the same switches takes them over; releaseSound closes them
    // when the start is called off. Any thread.
    void prepareSound(bool systemAudio, bool microphone);
    void releaseSound();

    // Stops and saves the running recording; the new recording, or nothing when it was not
    // kept (then its folder is gone and lastError may say why). Nothing at once unless
    // recording. The recording ends at the moment of the call, however long the stop then
    // takes: its duration, picture, sound and pointer log run to that moment and no
    // further. Sound reaches us after it was heard, a second and more late from some
    // sources, so each sound track is read on until it reaches the stop's moment (at most
    // the source's latency and a margin); what never comes is silence, and logged.
    std::optional<RecordingSession> stop();

    // Rebuilds the display list and the selection (the saved identifier and name come
    // from the user's preferences).
    void refreshDisplays(std::optional<uint32_t> savedID = std::nullopt,
                         std::optional<std::string> savedName = std::nullopt);
    // Selects a display and remembers the choice (Options::rememberDisplay).
    void selectDisplay(uint32_t id);

    // Own windows. Display and area recordings keep every top-level window of this
    // process out of their picture and their clicks, by themselves, frame by frame: a
    // window is ours when it (or the client inside its window-manager frame) carries
    // _NET_WM_PID equal to this process's id, which Qt sets on every window it makes
    // (main windows, dialogs, menus, tooltips, frameless panels, shaped overlays). They
    // are found as they appear and followed as they move, change size and go; the picture
    // under them is rebuilt from the windows below. Only a window made without
    // _NET_WM_PID (plain xcb) needs registering. Any thread, at any time.
    static void registerOwnWindow(uint32_t window);
    static void unregisterOwnWindow(uint32_t window);

    CaptureState state() const;
    std::optional<std::string> currentSessionName() const;
    std::optional<std::string> lastError() const;
    bool permissionDenied() const;
    std::vector<DisplayInfo> availableDisplays() const;
    std::optional<uint32_t> selectedDisplayID() const;
    std::optional<CaptureTarget> currentTarget() const;

    // What the last recording's pipeline did with the frames.
    struct Statistics {
        uint64_t framesDelivered = 0;  // grabbed and handed to the capture queue
        // Every change of the picture no written frame shows: overtaken before it was
        // grabbed, or dropped by the grabber's or the encoder's queue.
        uint64_t framesDropped = 0;
        uint64_t framesWritten = 0;
        // Changes of the picture after the stop's moment: grabbed while the grab was
        // stopping, they show what the recording no longer holds, so they are neither
        // written nor dropped.
        uint64_t framesAfterStop = 0;
    };
    Statistics lastStatistics() const;

  private:
    struct Prepared;
    Result<Prepared> prepare(const CaptureTarget& target, bool systemAudio, bool microphone,
                             bool keystrokes, bool camera);
    Result<void> launch(Prepared& prepared, bool systemAudio, bool microphone, bool keystrokes,
                        bool camera);
    void failStart(const Error& error);
    void endRecording(bool discardFolder, const std::function<void()>& change);
    void handleFrame(std::shared_ptr<const ScreenFrame> frame);
    void handleAudio(int track, std::shared_ptr<const AudioChunk> chunk);
    // Writes a chunk from the first frame's moment to the stop's.
    void offerSound(int track, std::shared_ptr<const AudioChunk> chunk);
    // On soundQueue_: opens the sources for the switches unless they are open already.
    void openSound(bool systemAudio, bool microphone);
    // The sources for a start with these switches, open and running; the moment the
    // picture may start (monotonic ns: no earlier than a monitor's first sound) is returned.
    Result<int64_t> takeSound(bool systemAudio, bool microphone);
    void fillSoundToStop();
    // Reads the clock for the stop's moment and keeps it; what was seen or heard after it
    // is not written from then on.
    int64_t markStop();
    std::optional<int64_t> stopMoment() const;
    void streamStopped(const Error& error);
    void installInterruptionObservers();
    void removeInterruptionObservers();
    void checkDisplays();
    std::optional<RecordingSession> save(double zero, double duration,
                                         std::optional<double> cameraFirst);
    void publish(const std::function<void()>& change);
    void log(std::string_view line);

    Options options_;
    std::vector<std::filesystem::path> setAside_;

    mutable std::mutex stateMutex_;  // guards the published fields
    CaptureState state_;
    std::optional<std::string> currentSessionName_;
    std::optional<std::string> lastError_;
    bool permissionDenied_ = false;
    std::vector<DisplayInfo> availableDisplays_;
    std::optional<uint32_t> selectedDisplayID_;
    std::optional<CaptureTarget> currentTarget_;
    Statistics statistics_;

    // The running recording; changed by start and stop only.
    std::optional<std::filesystem::path> sessionFolder_;
    PixelSize pixelSize_;
    double captureScale_ = 1.0;
    std::unique_ptr<ScreenGrabber> grabber_;
    std::vector<std::unique_ptr<AudioSource>> audioSources_;
    std::vector<std::string> audioNames_;  // for the log, one per source
    // The sources opened ahead of a start (prepareSound), their switches and the error of
    // their opening; only on soundQueue_ (or after waiting for it).
    struct PreparedSound {
        bool systemAudio = false;
        bool microphone = false;
        std::vector<std::unique_ptr<AudioSource>> sources;
        std::vector<std::string> names;
        std::optional<Error> error;
    };
    std::optional<PreparedSound> preparedSound_;
    // A source ended unasked while no recording ran: it is opened again at the start.
    std::atomic<bool> preparedSoundFailed_{false};
    std::unique_ptr<EncodingPipeline> pipeline_;
    std::unique_ptr<EventJournal> journal_;
    std::unique_ptr<CameraRecorder> cameraRecorder_;
    std::optional<uint32_t> recordedDisplayID_;
    std::optional<Rect> recordedDisplayBounds_;
    std::optional<uint32_t> recordedWindowID_;
    // The watchers are installed by start on the controlling thread and may be removed at
    // the same moment by a stop they set off on controlQueue_; observersMutex_ keeps the
    // two whole, so no watcher outlives the recording it was made for.
    std::mutex observersMutex_;
    std::unique_ptr<DisplayWatcher> displayWatcher_;
    std::unique_ptr<SleepWatcher> sleepWatcher_;
    MouseTracker mouse_;

    // The stop's moment, once stopping. The clock is read under the lock and the handlers
    // read the moment under it, so a sample a handler takes before the moment is set was
    // stamped before it.
    mutable std::mutex stopMutex_;
    std::optional<int64_t> stopNs_;

    // The first frame's time for the journal's thread; -1 before it.
    std::atomic<int64_t> journalZeroNs_{-1};

    // Written only on outputQueue_.
    std::optional<int64_t> firstPtsNs_;
    std::optional<int64_t> lastPtsNs_;
    bool writerFailed_ = false;
    uint64_t framesAfterStop_ = 0;
    // Where each sound track's written sound ends (monotonic ns).
    std::vector<std::optional<int64_t>> soundEndsNs_;
    // The sound that came before the first frame, per track: what of it the first frame's
    // moment cuts is written when that frame comes.
    std::vector<std::deque<std::shared_ptr<const AudioChunk>>> earlySound_;
    static constexpr size_t kMaxEarlyChunks = 500;

    // Declared after what their work touches, so they drain first when the engine goes.
    SerialQueue outputQueue_{"com.vellomark.capture"};
    SerialQueue controlQueue_{"com.vellomark.capture.control"};
    SerialQueue soundQueue_{"com.vellomark.capture.sound"};
};

}  // namespace vm
