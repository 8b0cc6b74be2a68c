#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/xcbext.h>

#include "base/monotonic_clock.h"
#include "capture/capture_engine.h"
#include "capture/capture_errors.h"
#include "capture/synthetic_camera_source.h"
#include "engine_harness.h"
#include "media/audio_reader.h"
#include "media/movie_info.h"
#include "media/video_decoder.h"
#include "models/events_file.h"
#include "picture_hue.h"
#include "platform/x11/x11_desktop.h"
#include "support/tone_player.h"
#include "support/x11_test_support.h"
#include "sync_probes.h"

namespace vm {
namespace {

using testing::Hue;
using testing::hueAt;
using testing::pixelOf;
using testing::TestDesktop;

// Key codes of the X server's default US keymap.
constexpr uint8_t kA = 38, kShift = 50;

bool soundServerConfigured() {
    return std::getenv("XDG_RUNTIME_DIR") || std::getenv("PULSE_SERVER");
}

class CaptureEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VM_REQUIRE_DISPLAY();
        ASSERT_TRUE(test_.ok());
        root_ = std::filesystem::temp_directory_path() /
                ("vellomark-capture-" + std::to_string(::getpid())) / "Videos" / "Vellomark";
        std::filesystem::remove_all(root_.parent_path().parent_path());
        CaptureEngine::Options options;
        options.recordingsRoot = root_;
        options.makeCamera = [] {
            return std::make_unique<SyntheticCameraSource>(PixelSize{320, 240}, 30);
        };
        options.log = [this](std::string_view line) {
            std::lock_guard lock(logMutex_);
            log_.emplace_back(line);
        };
        engine_ = std::make_unique<CaptureEngine>(options);
        auto desktop = X11Desktop::open();
        ASSERT_TRUE(desktop);
        space_ = (*desktop)->space();
        test_.movePointer(5, 5);
    }
    void TearDown() override {
        engine_.reset();
        for (auto w : windows_)
            test_.destroy(w);
        std::filesystem::remove_all(root_.parent_path().parent_path());
    }
    xcb_window_t window(int x, int y, int w, int h, uint32_t rgb) {
        windows_.push_back(test_.makeWindow(x, y, w, h, rgb));
        return windows_.back();
    }
    static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    static double now() { return nanosecondsToSeconds(monotonicNanoseconds()); }
    std::filesystem::path folder() { return root_ / *engine_->currentSessionName(); }
    bool anyLogLine(std::string_view start) {
        std::lock_guard lock(logMutex_);
        for (const auto& l : log_) {
            if (l.rfind(start, 0) == 0)
                return true;
        }
        return false;
    }

    // Moves, clicks and types through XTest over about three seconds while a window
    // keeps changing colour, and plays a tone into the null sink. Returns the click's
    // and the key's times relative to `zero`.
    struct Performed {
        double clickAt = 0;
        double keyAt = 0;
        bool tonePlayed = false;
    };
    Performed perform(xcb_window_t changing, int clickX, int clickY) {
        std::optional<testing::TonePlayer> tone;
        if (soundServerConfigured())
            tone.emplace(660, 1.2);
        Performed done;
        done.tonePlayed = !tone;
        for (int step = 0; step < 30; ++step) {
            test_.fill(changing, step % 2 ? pixelOf(200, 0, 0) : pixelOf(255, 0, 0));
            test_.movePointer(100 + step * 10, 100 + step * 5);
            if (step == 12) {
                test_.movePointer(clickX, clickY);
                done.clickAt = now();
                test_.button(1, true);
                test_.button(1, false);
                // Where a click was is read when it is handled, as a global monitor
                // does: the pointer rests a moment for a busy machine.
                pause(300);
            }
            if (step == 18) {
                done.keyAt = now();
                test_.key(kShift, true);
                test_.key(kA, true);
                test_.key(kA, false);
                test_.key(kShift, false);
            }
            pause(100);
        }
        if (tone) {
            tone->wait();
            done.tonePlayed = tone->played();
        }
        return done;
    }

    TestDesktop test_;
    ScreenSpace space_;
    std::filesystem::path root_;
    std::unique_ptr<CaptureEngine> engine_;
    std::vector<xcb_window_t> windows_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

TEST_F(CaptureEngineTest, ADisplayRecordingLeavesACompleteFolder) {
    xcb_window_t foreign = window(400, 300, 600, 400, pixelOf(255, 0, 0));
    // Ours by its _NET_WM_PID, as every Qt window is.
    windows_.push_back(test_.makeWindow(600, 400, 200, 150, pixelOf(0, 0, 255), "", getpid()));
    engine_->refreshDisplays();
    ASSERT_TRUE(engine_->selectedDisplayID());
    bool sound = soundServerConfigured();
    double before = now();
    engine_->start(CaptureTarget::makeDisplay(*engine_->selectedDisplayID()), sound, false, true,
                   true);
    ASSERT_EQ(engine_->state().kind, CaptureEngine::StateKind::recording) << *engine_->lastError();
    auto folder = this->folder();
    // What is performed comes after the first frame.
    const std::optional<double> firstFrame = testing::awaitFirstPicture(folder);
    ASSERT_TRUE(firstFrame) << "the first frame was taken";
    EXPECT_GE(*firstFrame, before) << "the first frame is not before the start";
    Performed done = perform(foreign, 450, 350);
    double stopAt = now();
    auto session = engine_->stop();
    double stopped = now();
    ASSERT_TRUE(session) << engine_->lastError().value_or("");
    EXPECT_EQ(session->folderURL, folder);
    EXPECT_EQ(engine_->state().kind, CaptureEngine::StateKind::idle);
    EXPECT_FALSE(engine_->currentSessionName());
    EXPECT_TRUE(anyLogLine("capture fullScreen — region 1920×1080 pt → video 1920×1080 px @1.0×"));

    auto info = media::probeMovie(folder / "capture.mov");
    ASSERT_TRUE(info) << info.error().message;
    const media::TrackInfo* video = info->firstTrack(media::TrackKind::video);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->pixelWidth, 1920);
    EXPECT_EQ(video->pixelHeight, 1080);
    EXPECT_EQ(info->tracks.front().kind, media::TrackKind::video);
    ASSERT_TRUE(info->duration);
    EXPECT_GT(*info->duration, 2.5);
    if (sound) {
        ASSERT_TRUE(done.tonePlayed) << "the sound server did not take the tone";
        auto audio = info->tracksOf(media::TrackKind::audio);
        ASSERT_EQ(audio.size(), 1u);
        EXPECT_EQ(audio[0].sampleRate, 48000);
        EXPECT_EQ(audio[0].channels, 2);
        auto reader = media::AudioReader::open(folder / "capture.mov", {48000, 1});
        ASSERT_TRUE(reader) << reader.error().message;
        std::vector<float> samples(static_cast<size_t>(*info->duration * 48000));
        ASSERT_TRUE(reader->read(0, int64_t(samples.size()), samples.data()));
        double peak = 0;
        for (float s : samples)
            peak = std::max(peak, double(std::abs(s)));
        EXPECT_GT(peak, 0.2) << "the tone reached the system-audio track";
    }

    auto camera = media::probeMovie(folder / "camera.mov");
    ASSERT_TRUE(camera) << camera.error().message;
    EXPECT_EQ(camera->firstTrack(media::TrackKind::video)->pixelWidth, 320);

    auto events = EventsFile::load(folder / "events.json");
    ASSERT_TRUE(events) << events.error().message;
    EXPECT_EQ(events->meta.pixelWidth, 1920);
    EXPECT_EQ(events->meta.pixelHeight, 1080);
    EXPECT_EQ(events->meta.scale, 1.0);
    // From the first frame to the stop's moment, which is read within the stop's call (a
    // millisecond's leeway for the times' rounding).
    EXPECT_GE(events->meta.duration, stopAt - *firstFrame - 0.001);
    EXPECT_LE(events->meta.duration, stopped - *firstFrame + 0.001);
    EXPECT_NEAR(*info->duration, events->meta.duration, 0.5);
    ASSERT_TRUE(events->meta.cameraDelay);
    // The sampler keeps a pace of 1/120 s; on a busy machine a tick can come late, so
    // the typical spacing is what tells the pace.
    std::vector<double> gaps;
    for (size_t i = 1; i < events->samples.size(); ++i) {
        gaps.push_back(events->samples[i].t - events->samples[i - 1].t);
    }
    ASSERT_GT(gaps.size(), 30u);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_GT(gaps[gaps.size() / 2], 1.0 / 130);
    EXPECT_LT(gaps[gaps.size() / 2], 1.0 / 60) << "typically faster than 60 a second";
    // Samples from just before the first frame are kept at its time.
    const auto afterZero = std::count_if(events->samples.begin(), events->samples.end(),
                                         [](const auto& sample) { return sample.t > 0; });
    EXPECT_LT(afterZero / events->meta.duration, 125);
    ASSERT_EQ(events->clicks.size(), 1u);
    EXPECT_EQ(events->clicks[0].x, 450);
    EXPECT_EQ(events->clicks[0].y, 350);
    double zero = done.clickAt - events->clicks[0].t;
    EXPECT_GT(zero, before);
    bool sawPath = false;
    for (const auto& s : events->samples) {
        double t = s.t - (done.clickAt - zero);
        if (t > 0 && t < 0.25)
            sawPath = sawPath || (s.x == 450 && s.y == 350);
    }
    EXPECT_TRUE(sawPath);
    ASSERT_TRUE(events->keystrokes);
    ASSERT_EQ(events->keystrokes->size(), 1u);
    EXPECT_EQ((*events->keystrokes)[0].text, "⇧A");
    EXPECT_NEAR((*events->keystrokes)[0].t, done.keyAt - zero, 0.1);
    ASSERT_TRUE(events->cursorShapes);
    ASSERT_FALSE(events->cursorShapes->empty());
    EXPECT_TRUE(std::filesystem::exists(folder / (*events->cursorShapes)[0].file));
    ASSERT_TRUE(events->cursorTrack);
    EXPECT_EQ(events->cursorTrack->front().t, 0);

    // Our own window is absent from the picture; the foreign window under it shows.
    auto decoder = media::VideoDecoder::open(folder / "capture.mov");
    ASSERT_TRUE(decoder) << decoder.error().message;
    auto frame = decoder->frameAt(2.5);
    ASSERT_TRUE(frame && frame.value());
    EXPECT_EQ(hueAt(*frame.value(), 700, 475), Hue::red);
    EXPECT_EQ(hueAt(*frame.value(), 650, 420), Hue::red);
    EXPECT_EQ(hueAt(*frame.value(), 500, 330), Hue::red);
}

TEST_F(CaptureEngineTest, AnAreaRecordingHasTheAreasEvenPixelSize) {
    xcb_window_t foreign = window(100, 100, 800, 600, pixelOf(255, 0, 0));
    engine_->refreshDisplays();
    // 641 × 401 root pixels from (100, 100).
    Rect area = space_.toGlobal(Rect{100, 100, 641, 401});
    engine_->start(CaptureTarget::makeArea(*engine_->selectedDisplayID(), area), false, false,
                   false, false);
    ASSERT_EQ(engine_->state().kind, CaptureEngine::StateKind::recording) << *engine_->lastError();
    auto folder = this->folder();
    Performed done = perform(foreign, 300, 200);
    auto session = engine_->stop();
    ASSERT_TRUE(session) << engine_->lastError().value_or("");
    auto info = media::probeMovie(folder / "capture.mov");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->firstTrack(media::TrackKind::video)->pixelWidth, 640);
    EXPECT_EQ(info->firstTrack(media::TrackKind::video)->pixelHeight, 400);
    EXPECT_TRUE(info->tracksOf(media::TrackKind::audio).empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "camera.mov"));
    auto events = EventsFile::load(folder / "events.json");
    ASSERT_TRUE(events);
    ASSERT_EQ(events->clicks.size(), 1u);
    EXPECT_NEAR(events->clicks[0].x, 200, 1);
    EXPECT_NEAR(events->clicks[0].y, 100, 1);
    EXPECT_FALSE(events->keystrokes) << "keystrokes were off";
    EXPECT_FALSE(events->meta.cameraDelay);
    (void)done;
}

// A stop that comes as the recording starts, before the grab has taken the first picture,
// still keeps that picture (the screen the recording started on) and the shortest length.
TEST_F(CaptureEngineTest, ARecordingStoppedAsItStartsKeepsTheScreenItStartedOn) {
    window(0, 0, 640, 360, pixelOf(0, 0, 255));
    engine_->refreshDisplays();
    engine_->start(CaptureTarget::makeArea(*engine_->selectedDisplayID(),
                                           space_.toGlobal(Rect{0, 0, 640, 360})),
                   false, false, false, false);
    ASSERT_EQ(engine_->state().kind, CaptureEngine::StateKind::recording) << *engine_->lastError();
    auto folder = this->folder();
    auto session = engine_->stop();
    ASSERT_TRUE(session) << engine_->lastError().value_or("");
    auto events = EventsFile::load(folder / "events.json");
    ASSERT_TRUE(events) << events.error().message;
    EXPECT_GE(events->meta.duration, 0.1);
    auto decoder = media::VideoDecoder::open(folder / "capture.mov");
    ASSERT_TRUE(decoder) << decoder.error().message;
    auto frame = decoder->next();
    ASSERT_TRUE(frame && *frame) << "the first picture";
    EXPECT_EQ(hueAt(**frame, 320, 180), Hue::blue);
}

// The threads the screen's encoder starts as it opens (libx264's workers) go by the encoder
// thread's name, whichever thread started the recording (here the test's main thread).
TEST_F(CaptureEngineTest, TheEncodersOwnThreadsGoByTheEncodersName) {
    engine_->refreshDisplays();
    engine_->start(CaptureTarget::makeArea(*engine_->selectedDisplayID(),
                                           space_.toGlobal(Rect{0, 0, 640, 360})),
                   false, false, false, false);
    ASSERT_EQ(engine_->state().kind, CaptureEngine::StateKind::recording) << *engine_->lastError();
    auto folder = this->folder();
    int encoderThreads = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        encoderThreads += name == "vellomark-enc";
    }
    ASSERT_TRUE(engine_->stop()) << engine_->lastError().value_or("");
    auto info = media::probeMovie(folder / "capture.mov");
    ASSERT_TRUE(info) << info.error().message;
    if (info->firstTrack(media::TrackKind::video)->codec != "h264")
        GTEST_SKIP() << "the screen was encoded by the graphics card, which starts no threads";
    EXPECT_GT(encoderThreads, 1) << "the encoder's thread and libx264's workers";
}

TEST_F(CaptureEngineTest, AWindowRecordingFollowsTheWindow) {
    xcb_window_t target = window(200, 150, 480, 360, pixelOf(255, 0, 0));
    auto desktop = X11Desktop::open();
    auto listed = (*desktop)->windows();
    auto it = std::find_if(listed.begin(), listed.end(),
                           [&](const DesktopWindow& w) { return w.id == target; });
    ASSERT_NE(it, listed.end());
    CapturableWindow w{it->id, it->pid, "VmTest", it->title, it->frame};
    engine_->start(CaptureTarget::makeWindow(w), false, false, false, false);
    ASSERT_EQ(engine_->state().kind, CaptureEngine::StateKind::recording) << *engine_->lastError();
    auto folder = this->folder();
    Performed done = perform(target, 400, 300);
    auto session = engine_->stop();
    ASSERT_TRUE(session) << engine_->lastError().value_or("");
    auto info = media::probeMovie(folder / "capture.mov");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->firstTrack(media::TrackKind::video)->pixelWidth, 480);
    EXPECT_EQ(info->firstTrack(media::TrackKind::video)->pixelHeight, 360);
    auto events = EventsFile::load(folder / "events.json");
    ASSERT_TRUE(events);
    ASSERT_EQ(events->clicks.size(), 1u);
    EXPECT_EQ(events->clicks[0].x, 200);
    EXPECT_EQ(events->clicks[0].y, 150);
    (void)done;
}

TEST(CaptureEngineSelection, SelectingADisplayRemembersItAndItsNameWhenListed) {
    VM_REQUIRE_DISPLAY();
    std::vector<std::pair<uint32_t, std::optional<std::string>>> remembered;
    CaptureEngine::Options options;
    options.rememberDisplay = [&](uint32_t id, std::optional<std::string> name) {
        remembered.emplace_back(id, std::move(name));
    };
    testing::EngineHarness harness([] { return nullptr; }, options);
    CaptureEngine& engine = harness.engine();
    engine.refreshDisplays();
    ASSERT_FALSE(engine.availableDisplays().empty());
    DisplayInfo listed = engine.availableDisplays().front();

    engine.selectDisplay(listed.id);
    engine.selectDisplay(0xFFFF0000u);
    EXPECT_EQ(engine.selectedDisplayID(), 0xFFFF0000u) << "an unlisted display is selected too";
    using Remembered = std::vector<std::pair<uint32_t, std::optional<std::string>>>;
    EXPECT_EQ(remembered, (Remembered{{listed.id, listed.name}, {0xFFFF0000u, std::nullopt}}))
        << "an unlisted display leaves the stored name alone";
}

TEST_F(CaptureEngineTest, FailedStartsLeaveNoFolderAndTheirText) {
    struct Case {
        const char* name;
        CaptureTarget target;
        std::string text;
    };
    CapturableWindow gone{0x7FFFFFF0u, 1, "App", "", {0, 0, 100, 100}};
    const Case cases[] = {
        {"window gone", CaptureTarget::makeWindow(gone), windowGoneError().message},
        {"screen gone", CaptureTarget::makeArea(0xFFFFFFFEu, {0, 0, 200, 200}),
         screenGoneError().message},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine_->start(c.target, false, false, false, false);
        EXPECT_EQ(engine_->state().kind, CaptureEngine::StateKind::idle);
        EXPECT_EQ(engine_->lastError(), c.text);
        EXPECT_FALSE(engine_->currentSessionName());
        EXPECT_TRUE(!std::filesystem::exists(root_) || std::filesystem::is_empty(root_));
    }
    EXPECT_FALSE(engine_->stop()) << "a stop while idle does nothing";
}

TEST_F(CaptureEngineTest, AnEventLogThatCannotBeWrittenIsReportedAsNotSaved) {
    engine_->refreshDisplays();
    engine_->start(CaptureTarget::makeDisplay(*engine_->selectedDisplayID()), false, false, false,
                   false);
    ASSERT_EQ(engine_->state().kind, CaptureEngine::StateKind::recording);
    auto folder = this->folder();
    // A folder where the event log should go makes its write fail.
    std::filesystem::create_directories(folder / "events.json");
    engine_->start(CaptureTarget::makeDisplay(*engine_->selectedDisplayID()), false, false, false,
                   false);
    EXPECT_EQ(engine_->currentSessionName(), folder.filename().string())
        << "a start while recording changes nothing";
    pause(300);
    EXPECT_FALSE(engine_->stop());
    ASSERT_TRUE(engine_->lastError());
    EXPECT_EQ(engine_->lastError()->rfind("The recording could not be saved: ", 0), 0u)
        << *engine_->lastError();
    EXPECT_FALSE(std::filesystem::exists(folder))
        << "a folder without its event log is no recording";
    EXPECT_EQ(engine_->state().kind, CaptureEngine::StateKind::idle);
}

// Adds a monitor of its own to the X server for the length of a test. The request is
// sent by hand: the generated SetMonitor call of this libxcb sends a wrong length.
class ExtraMonitor {
  public:
    ExtraMonitor(TestDesktop& desktop, const char* name, xcb_rectangle_t area)
        : desktop_(desktop), name_(desktop.connection().atom(name)) {
        xcb_connection_t* c = desktop_.c();
        free(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        struct {
            uint8_t major = 0, minor = 0;
            uint16_t length = 0;
            uint32_t window = 0;
            xcb_randr_monitor_info_t info{};
        } request;
        request.window = desktop_.connection().root();
        request.info.name = name_;
        request.info.x = area.x;
        request.info.y = area.y;
        request.info.width = area.width;
        request.info.height = area.height;
        request.info.width_in_millimeters = uint32_t(area.width / 4);
        request.info.height_in_millimeters = uint32_t(area.height / 4);
        static xcb_protocol_request_t protocol{1, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 0};
        iovec parts[3];
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof request;
        xcb_void_cookie_t cookie{xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &protocol)};
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            ADD_FAILURE() << "the X server refused the monitor: error " << int(error->error_code);
            free(error);
        }
    }
    ~ExtraMonitor() { remove(); }
    void remove() {
        xcb_randr_delete_monitor(desktop_.c(), desktop_.connection().root(), name_);
        desktop_.sync();
    }

  private:
    TestDesktop& desktop_;
    xcb_atom_t name_;
};

TEST_F(CaptureEngineTest, ARecordingStopsAndIsSavedWhenItsDisplayGoesAway) {
    ExtraMonitor monitor(test_, "VELLOMARK-TEST", {0, 0, 800, 600});
    engine_->refreshDisplays();
    auto displays = engine_->availableDisplays();
    auto extra = std::find_if(displays.begin(), displays.end(),
                              [](const DisplayInfo& d) { return d.name == "VELLOMARK-TEST"; });
    ASSERT_NE(extra, displays.end());
    EXPECT_EQ(extra->width, 800);
    engine_->start(CaptureTarget::makeDisplay(extra->id), false, false, false, false);
    ASSERT_EQ(engine_->state().kind, CaptureEngine::StateKind::recording) << *engine_->lastError();
    auto folder = this->folder();
    test_.movePointer(300, 300);
    pause(500);
    monitor.remove();
    ASSERT_TRUE(testing::eventually(
        [&] { return engine_->state().kind == CaptureEngine::StateKind::idle; }));
    EXPECT_TRUE(std::filesystem::exists(folder / "events.json")) << "stopped and saved";
    EXPECT_TRUE(std::filesystem::exists(folder / "capture.mov"));
}

// Display changes keep coming while the recording is stopped: checks of the recorded
// display queued by the watcher run on the engine's own queue at every point of the stop.
// The recorded display never changes, so every recording is stopped by the caller and
// saved whole. Run under the tsan preset it shows the stop and the checks apart.
TEST_F(CaptureEngineTest, StoppingWhileDisplaysChangeSavesEveryRecording) {
    ExtraMonitor kept(test_, "VELLOMARK-KEPT", {0, 0, 800, 600});
    engine_->refreshDisplays();
    const auto displays = engine_->availableDisplays();
    const auto found = std::find_if(displays.begin(), displays.end(), [](const DisplayInfo& d) {
        return d.name == "VELLOMARK-KEPT";
    });
    ASSERT_NE(found, displays.end());
    const uint32_t recorded = found->id;
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        engine_->start(CaptureTarget::makeDisplay(recorded), false, false, false, false);
        ASSERT_EQ(engine_->state().kind, CaptureEngine::StateKind::recording)
            << engine_->lastError().value_or("");
        const auto folder = this->folder();
        std::atomic<bool> stopped{false};
        // A monitor of another X connection comes and goes beside the recorded one.
        std::thread changes([&] {
            TestDesktop other;
            while (!stopped) {
                ExtraMonitor monitor(other, "VELLOMARK-TEST3", {800, 0, 320, 240});
                pause(10);
                monitor.remove();
                pause(10);
            }
        });
        pause(150 + round * 10);
        const auto session = engine_->stop();
        stopped = true;
        changes.join();
        EXPECT_TRUE(session) << engine_->lastError().value_or("");
        EXPECT_EQ(engine_->state().kind, CaptureEngine::StateKind::idle);
        EXPECT_TRUE(std::filesystem::exists(folder / "events.json")) << folder;
    }
}

TEST_F(CaptureEngineTest, AWindowRecordingGoesOnWhenADisplayChanges) {
    xcb_window_t target = window(200, 150, 320, 240, pixelOf(255, 0, 0));
    std::optional<ExtraMonitor> monitor;
    monitor.emplace(test_, "VELLOMARK-TEST2", xcb_rectangle_t{0, 0, 640, 480});
    auto desktop = X11Desktop::open();
    auto frame = (*desktop)->frameOfWindow(target);
    ASSERT_TRUE(frame);
    engine_->start(CaptureTarget::makeWindow({target, 0, "VmTest", "", *frame}), false, false,
                   false, false);
    ASSERT_EQ(engine_->state().kind, CaptureEngine::StateKind::recording) << *engine_->lastError();
    pause(300);
    monitor.reset();
    pause(500);
    EXPECT_EQ(engine_->state().kind, CaptureEngine::StateKind::recording);
    EXPECT_TRUE(engine_->stop());
}

}  // namespace
}  // namespace vm
