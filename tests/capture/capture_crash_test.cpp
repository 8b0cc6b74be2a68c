#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/monotonic_clock.h"
#include "capture/event_journal.h"
#include "capture/recording_recovery.h"
#include "engine_harness.h"
#include "fixtures/temp_dir.h"
#include "media/audio_reader.h"
#include "media/movie_info.h"
#include "media/video_decoder.h"
#include "models/events_file.h"
#include "support/busy_loops.h"
#include "support/tone_player.h"
#include "support/x11_test_support.h"

extern char** environ;

namespace vm {
namespace {

double now() {
    return nanosecondsToSeconds(monotonicNanoseconds());
}

// A recorder in a process of its own (crash_recorder_main.cpp), killed with SIGKILL.
class KilledRecorder {
  public:
    KilledRecorder(int encoderDelayMs, int x, int y) {
        std::filesystem::create_directories(root());
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string rootText = root().string(), xText = std::to_string(x),
                    yText = std::to_string(y), delayText = std::to_string(encoderDelayMs);
        const char* args[] = {
            VELLOMARK_CRASH_RECORDER, rootText.c_str(), xText.c_str(), yText.c_str(), "320", "240",
            delayText.c_str(),        nullptr};
        posix_spawn(&pid_, VELLOMARK_CRASH_RECORDER, &actions, nullptr,
                    const_cast<char* const*>(args), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        output_ = fdopen(out[0], "r");
    }
    ~KilledRecorder() {
        if (killer_.joinable())
            killer_.join();
        kill();
        if (output_)
            std::fclose(output_);
    }
    // On a thread of its own, so that a recorder a busy machine starts late holds up no
    // other's kill: waits for the first frame, then kills the recorder `after` seconds past
    // it, or, with no `after`, once the recording's movie plays by the recovery's own reading.
    void killAfter(std::optional<double> after) {
        killer_ = std::thread([this, after] {
            if (!awaitFirstFrame())
                return;
            const double deadline = now() + 60;
            while (now() < deadline) {
                if (after ? now() >= zero_ + *after : playablePart(movie()).ok())
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(after ? 1 : 5));
            }
            if (after || playablePart(movie()))
                kill();
        });
    }
    // Waits for the kill; what went wrong on the way, if anything.
    std::string awaitKill() {
        if (killer_.joinable())
            killer_.join();
        return problem_;
    }
    // Waits for the recorder's first line, then for its first frame's time in the journal:
    // the recording's time zero, as the engine itself counts it, whenever a busy machine let
    // it start. False when it never came.
    bool awaitFirstFrame() {
        char line[512] = {};
        if (!output_ || !std::fgets(line, sizeof line, output_))
            return false;
        std::string text(line);
        if (text.rfind("recording ", 0) != 0) {
            problem_ = "the recorder said: " + text;
            return false;
        }
        name_ = text.substr(10, text.size() - 11);
        const double deadline = now() + 60;
        while (now() < deadline) {
            auto journal = EventJournal::read(folder() / EventJournal::kFileName);
            if (journal && journal->zero) {
                zero_ = *journal->zero;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        problem_ = "no first frame in the journal";
        return false;
    }
    double zero() const { return zero_; }
    void kill() {
        if (pid_ > 0) {
            killedAt_ = now();
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    bool killed() const { return pid_ <= 0; }
    // Seconds from the first frame to the kill.
    double killedAfter() const { return killedAt_ - zero_; }
    std::filesystem::path root() const { return dir_ / "Videos" / "Vellomark"; }
    std::filesystem::path folder() const { return root() / name_; }
    std::filesystem::path movie() const { return folder() / RecordingSession::kCaptureMovie; }

  private:
    testing::TempDir dir_;
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
    double zero_ = 0;
    double killedAt_ = 0;
    std::string name_;
    std::string problem_;
    std::thread killer_;
};

// Keeps a window over the recorded areas changing colour, so frames keep coming (up to the
// grabber's 60 a second).
class ChangingWindow {
  public:
    ChangingWindow() {
        window_ = desktop_.makeWindow(0, 0, 1200, 500, testing::pixelOf(255, 0, 0));
        thread_ = std::thread([this] {
            for (int step = 0; running_; ++step) {
                desktop_.fill(window_,
                              step % 2 ? testing::pixelOf(200, 0, 0) : testing::pixelOf(0, 0, 200));
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
        });
    }
    ~ChangingWindow() {
        running_ = false;
        thread_.join();
        desktop_.destroy(window_);
    }

  private:
    testing::TestDesktop desktop_;
    xcb_window_t window_ = 0;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// The time of the last decoded picture, and how many there are; none when the movie does
// not open.
struct PicturesKept {
    double last = -1;
    int count = 0;
};
PicturesKept picturesIn(const std::filesystem::path& movie) {
    PicturesKept kept;
    auto video = media::VideoDecoder::open(movie);
    if (!video)
        return kept;
    for (;;) {
        auto frame = video->next();
        EXPECT_TRUE(frame) << frame.error().message;
        if (!frame || !*frame)
            return kept;
        kept.last = (*frame)->pts();
        ++kept.count;
    }
}

// Where a movie's picture track ends: its last picture shows until then. A busy machine may
// have dropped the pictures that came before the crash after it (the encoder too far
// behind), but not the time they cover; -1 without a picture track.
double pictureKeptUntil(const std::filesystem::path& movie) {
    auto info = media::probeMovie(movie);
    const media::TrackInfo* video = info ? info->firstTrack(media::TrackKind::video) : nullptr;
    return video && video->duration ? *video->duration : -1;
}

// Where the recorded tone ends in the movie's sound (seconds), or -1 without sound.
double soundKeptUntil(const std::filesystem::path& movie, double longest) {
    auto audio = media::AudioReader::open(movie, {48000, 1});
    EXPECT_TRUE(audio) << audio.error().message;
    if (!audio)
        return -1;
    std::vector<float> samples(size_t(longest * 48000));
    if (!audio->read(0, int64_t(samples.size()), samples.data()))
        return -1;
    for (size_t i = samples.size(); i-- > 0;) {
        if (std::abs(samples[i]) > 0.1f)
            return double(i) / 48000;
    }
    return -1;
}

// Recorders are killed at times spread over the first fragments, over one whole fragment
// period while the encoder is as far behind as it may get, and over a screen that never
// changes; the times count from each recording's first frame, as its journal tells it, and
// one is killed as soon as its movie plays by the recovery's own reading. Each loses at most
// the last 5 s of picture, sound and pointer: the next start lists it with the picture it
// kept, every picture whole, or, when nothing that plays reached the disk before the kill
// (in the first seconds, on a busy machine, the first fragment may come later), sets its
// folder aside, reports it once, and its movie holds no picture. One whose encoder is held
// up from its first picture on keeps nothing and is set aside. The same holds on an idle
// machine and beside twice as many busy loops as processors.
class CaptureCrash : public ::testing::TestWithParam<bool> {};

TEST_P(CaptureCrash, KilledRecordingsLoseAtMostFiveSecondsAndListAtTheNextStart) {
    VM_REQUIRE_DISPLAY();
    if (!std::getenv("XDG_RUNTIME_DIR") && !std::getenv("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server to record";
    constexpr double kMostLost = 5.0;
    constexpr int kSlow = 40;  // ms an encoder waits per picture: it keeps up with 25 a second
    struct Kill {
        const char* when;
        std::optional<double> after;  // seconds from the first frame; none: once it plays
        int encoderDelayMs;
        bool stillScreen = false;
        bool neverWrites = false;
    };
    const Kill kills[] = {
        {"as soon as its movie plays", std::nullopt, 0},
        {"in the first seconds", 1.0, 0},
        {"in the first seconds", 1.2, 0},
        {"in the first seconds", 1.5, 0},
        {"in the first seconds", 1.7, 0},
        {"in the first seconds, on a screen that never changes", 1.2, 0, true},
        {"after the first fragments", 7.5, 0},
        {"over the first fragments of a slow encoder", 1.2, kSlow},
        {"over the first fragments of a slow encoder", 1.7, kSlow},
        {"over the first fragments of a slow encoder", 2.2, kSlow},
        {"over the first fragments of a slow encoder", 2.8, kSlow},
        {"over a fragment, the encoder as far behind as it may be", 7.0, kSlow},
        {"over a fragment, the encoder as far behind as it may be", 7.5, kSlow},
        {"over a fragment, the encoder as far behind as it may be", 8.0, kSlow},
        {"over a fragment, the encoder as far behind as it may be", 8.5, kSlow},
        {"on a screen that never changes", 7.5, 0, true},
        {"on a screen that never changes, the encoder slow", 8.0, kSlow, true},
        {"with an encoder that never wrote a thing", 1.0, 600'000, false, true},
    };
    std::optional<testing::BusyLoops> busy;
    if (GetParam())
        busy.emplace(testing::BusyLoops::twicePerProcessor(), std::chrono::seconds(120));
    ChangingWindow changing;
    testing::TonePlayer tone(440, 22);
    std::vector<std::unique_ptr<KilledRecorder>> runs;
    for (size_t i = 0; i < std::size(kills); ++i) {
        // The changing window covers the top of the screen; a still area lies below it.
        const int x = int(i % 3) * 400, y = kills[i].stillScreen ? 700 : int(i / 3 % 2) * 250;
        runs.push_back(std::make_unique<KilledRecorder>(kills[i].encoderDelayMs, x, y));
        runs.back()->killAfter(kills[i].after);
    }
    for (auto& run : runs)
        ASSERT_EQ(run->awaitKill(), "");
    busy.reset();

    for (size_t i = 0; i < std::size(kills); ++i) {
        const Kill& kill = kills[i];
        KilledRecorder& run = *runs[i];
        SCOPED_TRACE(std::string("killed ") + kill.when + ", after " +
                     std::to_string(run.killedAfter()) + " s");
        ASSERT_TRUE(run.killed()) << "its movie never played";
        const double killedAfter = run.killedAfter();
        auto folder = run.folder();
        ASSERT_TRUE(std::filesystem::exists(folder / EventJournal::kFileName));
        ASSERT_FALSE(std::filesystem::exists(folder / RecordingSession::kEventsFile));
        EXPECT_TRUE(RecordingSession::loadAll(run.root()).empty()) << "not a recording yet";

        // The next start recovers it, or sets it aside.
        std::vector<std::string> lines;
        CaptureEngine::Options options;
        options.recordingsRoot = run.root();
        options.log = [&](std::string_view line) { lines.emplace_back(line); };
        std::optional<CaptureEngine> engine(std::in_place, options);
        ASSERT_EQ(lines.size(), 1u);
        const std::string name = folder.filename().string();
        if (lines[0].rfind("recording not recovered — " + name + ": ", 0) == 0) {
            EXPECT_TRUE(kill.neverWrites || killedAfter < kMostLost)
                << "it lost more than 5 s: " << lines[0];
            EXPECT_TRUE(kill.after) << "it played before the kill: " << lines[0];
            const auto aside = run.root() / (name + " (not recovered)");
            EXPECT_EQ(engine->setAsideRecordings(), std::vector{aside});
            EXPECT_FALSE(std::filesystem::exists(folder));
            EXPECT_TRUE(std::filesystem::exists(aside / EventJournal::kFileName));
            EXPECT_TRUE(std::filesystem::exists(aside / RecordingSession::kCaptureMovie));
            EXPECT_EQ(picturesIn(aside / RecordingSession::kCaptureMovie).count, 0)
                << "set aside, yet it kept a picture";
            EXPECT_TRUE(RecordingSession::loadAll(run.root()).empty());
            lines.clear();
            engine.emplace(options);
            EXPECT_TRUE(lines.empty()) << "reported once: " << lines[0];
            EXPECT_TRUE(engine->setAsideRecordings().empty());
            EXPECT_TRUE(std::filesystem::exists(aside / RecordingSession::kCaptureMovie));
            std::printf(
                "[ measured ] killed %.2f s after its first frame (encoder delay %d ms): "
                "nothing on disk yet, set aside\n",
                killedAfter, kill.encoderDelayMs);
            continue;
        }
        EXPECT_FALSE(kill.neverWrites) << lines[0];
        EXPECT_EQ(lines[0].rfind("recording recovered — " + name + " · ", 0), 0u) << lines[0];
        EXPECT_TRUE(engine->setAsideRecordings().empty());
        ASSERT_EQ(RecordingSession::loadAll(run.root()).size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(folder / EventJournal::kFileName));
        auto events = EventsFile::load(folder / RecordingSession::kEventsFile);
        ASSERT_TRUE(events) << events.error().message;
        const double duration = events->meta.duration;
        EXPECT_EQ(events->meta.pixelWidth, 320);
        ASSERT_FALSE(events->samples.empty()) << "the pointer track";
        EXPECT_LE(events->samples.back().t, duration);
        EXPECT_GE(events->samples.back().t, std::min(duration, killedAfter - kMostLost))
            << "the pointer track";

        // Every closed fragment decodes whole, picture and sound, and reaches to within
        // 5 s of the kill.
        const PicturesKept pictures = picturesIn(run.movie());
        const double picture = pictureKeptUntil(run.movie());
        const double sound = soundKeptUntil(run.movie(), killedAfter + 1);
        std::printf(
            "[ measured ] killed %.2f s after its first frame (encoder delay %d ms%s): kept "
            "%.2f s, picture to %.2f s (the last one from %.2f s), sound to %.2f s: %.2f s of "
            "picture and %.2f s of sound lost\n",
            killedAfter, kill.encoderDelayMs, kill.stillScreen ? ", still screen" : "", duration,
            picture, pictures.last, sound, killedAfter - picture, killedAfter - sound);
        // How close picture and sound come to the kept part's end depends on how far behind
        // the encoder was, so only the 5 s bound is held to, and the recovered duration
        // must cover both.
        EXPECT_GT(pictures.count, 0);
        EXPECT_LE(duration, killedAfter + 0.5);
        EXPECT_GE(picture, killedAfter - kMostLost);
        EXPECT_GE(sound, killedAfter - kMostLost);
        EXPECT_LT(pictures.last, picture);
        EXPECT_LE(picture, duration + 0.05);
        EXPECT_LE(sound, duration + 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(IdleAndBusy, CaptureCrash, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "BesideBusyLoops" : "Idle";
                         });

}  // namespace
}  // namespace vm
