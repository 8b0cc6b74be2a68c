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
#include "engine_harness.h"
#include "fixtures/temp_dir.h"
#include "media/audio_reader.h"
#include "media/video_decoder.h"
#include "models/events_file.h"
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
    KilledRecorder(double killAfter, int encoderDelayMs, int x, int y)
        : killAfter_(killAfter), encoderDelayMs_(encoderDelayMs) {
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
        kill();
        if (output_)
            std::fclose(output_);
    }
    // Waits for the recorder's first line; the folder's name once it records.
    std::string awaitRecording() {
        char line[512] = {};
        if (!output_ || !std::fgets(line, sizeof line, output_))
            return {};
        std::string text(line);
        startedAt_ = now();
        if (text.rfind("recording ", 0) != 0) {
            ADD_FAILURE() << "the recorder said: " << text;
            return {};
        }
        name_ = text.substr(10, text.size() - 11);
        return name_;
    }
    double killAt() const { return startedAt_ + killAfter_; }
    double killAfter() const { return killAfter_; }
    int encoderDelayMs() const { return encoderDelayMs_; }
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    std::filesystem::path root() const { return dir_ / "Videos" / "Vellomark"; }
    std::filesystem::path folder() const { return root() / name_; }

  private:
    testing::TempDir dir_;
    double killAfter_;
    int encoderDelayMs_;
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
    double startedAt_ = 0;
    std::string name_;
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

// The time of the last decoded picture, and how many there are.
struct PicturesKept {
    double last = -1;
    int count = 0;
};
PicturesKept picturesIn(const std::filesystem::path& movie) {
    PicturesKept kept;
    auto video = media::VideoDecoder::open(movie);
    EXPECT_TRUE(video) << video.error().message;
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

// Recorders are killed at times spread over the first fragments and over one whole fragment
// period while the encoder is as far behind as it may get; each loses at most the last 5 s
// of picture and sound, and lists after the next start. One whose encoder never wrote a
// thing cannot be recovered: the next start reports it once and sets its folder aside.
TEST(CaptureCrash, KilledRecordingsLoseAtMostFiveSecondsAndListAtTheNextStart) {
    VM_REQUIRE_DISPLAY();
    if (!std::getenv("XDG_RUNTIME_DIR") && !std::getenv("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server to record";
    constexpr double kMostLost = 5.0;
    constexpr int kSlow = 40;  // ms an encoder waits per picture: it keeps up with 25 a second
    struct Kill {
        const char* when;
        double after;
        int encoderDelayMs;
        bool recoverable = true;
    };
    const Kill kills[] = {
        // The earliest kills leave the engine time to start under a loaded machine (sound is
        // written only once the sound server's timing has been heard).
        {"in the first seconds", 3.0, 0},
        {"after the first fragments", 7.5, 0},
        {"over the first fragments of a slow encoder", 3.0, kSlow},
        {"over the first fragments of a slow encoder", 3.4, kSlow},
        {"over the first fragments of a slow encoder", 3.8, kSlow},
        {"over a fragment, the encoder as far behind as it may be", 7.0, kSlow},
        {"over a fragment, the encoder as far behind as it may be", 7.5, kSlow},
        {"over a fragment, the encoder as far behind as it may be", 8.0, kSlow},
        {"over a fragment, the encoder as far behind as it may be", 8.5, kSlow},
        {"with an encoder that never wrote a thing", 1.0, 600'000, false},
    };
    ChangingWindow changing;
    testing::TonePlayer tone(440, 22);
    std::vector<std::unique_ptr<KilledRecorder>> runs;
    for (size_t i = 0; i < std::size(kills); ++i) {
        runs.push_back(std::make_unique<KilledRecorder>(kills[i].after, kills[i].encoderDelayMs,
                                                        int(i % 3) * 400, int(i / 3 % 2) * 250));
    }
    for (auto& run : runs)
        ASSERT_FALSE(run->awaitRecording().empty());
    std::vector<KilledRecorder*> byKillTime;
    for (auto& run : runs)
        byKillTime.push_back(run.get());
    std::sort(byKillTime.begin(), byKillTime.end(),
              [](auto* a, auto* b) { return a->killAt() < b->killAt(); });
    for (auto* run : byKillTime) {
        while (now() < run->killAt())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        run->kill();
    }

    for (size_t i = 0; i < std::size(kills); ++i) {
        const Kill& kill = kills[i];
        KilledRecorder& run = *runs[i];
        SCOPED_TRACE(std::string("killed ") + kill.when + ", after " + std::to_string(kill.after) +
                     " s");
        auto folder = run.folder();
        const auto movie = folder / RecordingSession::kCaptureMovie;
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
        if (!kill.recoverable) {
            EXPECT_EQ(lines[0].rfind("recording not recovered — " + name + ": ", 0), 0u)
                << lines[0];
            const auto aside = run.root() / (name + " (not recovered)");
            EXPECT_EQ(engine->setAsideRecordings(), std::vector{aside});
            EXPECT_FALSE(std::filesystem::exists(folder));
            EXPECT_TRUE(std::filesystem::exists(aside / EventJournal::kFileName));
            EXPECT_TRUE(std::filesystem::exists(aside / RecordingSession::kCaptureMovie));
            EXPECT_TRUE(RecordingSession::loadAll(run.root()).empty());
            lines.clear();
            engine.emplace(options);
            EXPECT_TRUE(lines.empty()) << "reported once: " << lines[0];
            EXPECT_TRUE(engine->setAsideRecordings().empty());
            EXPECT_TRUE(std::filesystem::exists(aside / RecordingSession::kCaptureMovie));
            continue;
        }
        EXPECT_EQ(lines[0].rfind("recording recovered — " + name + " · ", 0), 0u) << lines[0];
        EXPECT_TRUE(engine->setAsideRecordings().empty());
        ASSERT_EQ(RecordingSession::loadAll(run.root()).size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(folder / EventJournal::kFileName));
        auto events = EventsFile::load(folder / RecordingSession::kEventsFile);
        ASSERT_TRUE(events) << events.error().message;
        const double duration = events->meta.duration;
        EXPECT_EQ(events->meta.pixelWidth, 320);
        ASSERT_FALSE(events->samples.empty());
        EXPECT_LE(events->samples.back().t, duration);
        // The journal is written once a second.
        const double tracked = std::min(duration, kill.after - 1.2);
        if (tracked > 0) {
            EXPECT_GT(events->samples.size(), size_t(tracked * 60)) << "the pointer track";
        }

        // Every closed fragment decodes whole, picture and sound, and reaches to within
        // 5 s of the kill.
        const PicturesKept pictures = picturesIn(movie);
        const double sound = soundKeptUntil(movie, kill.after + 1);
        std::printf(
            "[ measured ] killed after %.1f s (encoder delay %d ms): kept %.2f s, "
            "picture to %.2f s, sound to %.2f s: %.2f s of picture and %.2f s of sound "
            "lost\n",
            kill.after, kill.encoderDelayMs, duration, pictures.last, sound,
            kill.after - pictures.last, kill.after - sound);
        EXPECT_LE(duration, kill.after + 0.5);
        EXPECT_GE(pictures.last, kill.after - kMostLost);
        EXPECT_GE(sound, kill.after - kMostLost);
        EXPECT_GT(pictures.last, duration - 0.2);
        // The first moments of sound wait for the sound server's timing (silence stands in).
        if (duration > 1) {
            EXPECT_GT(sound, duration - 0.3);
        }
        if (kill.encoderDelayMs == 0 && duration > 1) {
            EXPECT_GT(pictures.count, duration * 30) << "the window changed 60 times a second";
        }
    }
}

}  // namespace
}  // namespace vm
