#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "base/monotonic_clock.h"
#include "capture/event_journal.h"
#include "engine_harness.h"
#include "fixtures/movie_fragments.h"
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
    KilledRecorder(double killAfter, int x) : killAfter_(killAfter) {
        std::filesystem::create_directories(root());
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string rootText = root().string(), xText = std::to_string(x);
        const char* args[] = {VELLOMARK_CRASH_RECORDER,
                              rootText.c_str(),
                              xText.c_str(),
                              "100",
                              "320",
                              "240",
                              nullptr};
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
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
    double startedAt_ = 0;
    std::string name_;
};

// Keeps a window over the recorded areas changing colour, so frames keep coming.
class ChangingWindow {
  public:
    ChangingWindow() {
        window_ = desktop_.makeWindow(0, 0, 1200, 500, testing::pixelOf(255, 0, 0));
        thread_ = std::thread([this] {
            for (int step = 0; running_; ++step) {
                desktop_.fill(window_,
                              step % 2 ? testing::pixelOf(200, 0, 0) : testing::pixelOf(0, 0, 200));
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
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

TEST(CaptureCrash, RecordingsKilledMidwayAreRecoveredAtTheNextStart) {
    VM_REQUIRE_DISPLAY();
    if (!std::getenv("XDG_RUNTIME_DIR") && !std::getenv("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server to record";
    ChangingWindow changing;
    testing::TonePlayer tone(440, 22);
    // Kill points inside the second, third and fourth fragment.
    KilledRecorder runs[] = {{7.5, 0}, {12.5, 400}, {18.5, 800}};
    for (auto& run : runs)
        ASSERT_FALSE(run.awaitRecording().empty());
    for (auto& run : runs) {
        while (now() < run.killAt())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        run.kill();
    }

    for (auto& run : runs) {
        SCOPED_TRACE("killed after " + std::to_string(run.killAfter()) + " s");
        auto folder = run.folder();
        ASSERT_TRUE(std::filesystem::exists(folder / EventJournal::kFileName));
        ASSERT_FALSE(std::filesystem::exists(folder / RecordingSession::kEventsFile));
        EXPECT_TRUE(RecordingSession::loadAll(run.root()).empty()) << "not a recording yet";
        auto fragments = testing::readMovieFragments(folder / RecordingSession::kCaptureMovie);
        ASSERT_TRUE(fragments) << fragments.error().message;

        // The next start recovers it.
        std::vector<std::string> lines;
        CaptureEngine::Options options;
        options.recordingsRoot = run.root();
        options.log = [&](std::string_view line) { lines.emplace_back(line); };
        CaptureEngine engine(options);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("recording recovered — " + folder.filename().string() + " · ", 0),
                  0u)
            << lines[0];
        auto sessions = RecordingSession::loadAll(run.root());
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(folder / EventJournal::kFileName));
        auto events = EventsFile::load(folder / RecordingSession::kEventsFile);
        ASSERT_TRUE(events) << events.error().message;
        double duration = events->meta.duration;
        EXPECT_GT(duration, run.killAfter() - 5.0);
        EXPECT_LE(duration, run.killAfter() + 0.5);
        EXPECT_EQ(events->meta.pixelWidth, 320);
        EXPECT_GT(events->samples.size(), size_t(duration * 60)) << "the pointer track was kept";
        EXPECT_LE(events->samples.back().t, duration);

        // Every fragment that closed decodes whole, picture and sound.
        auto video = media::VideoDecoder::open(folder / RecordingSession::kCaptureMovie);
        ASSERT_TRUE(video) << video.error().message;
        double lastFrame = -1;
        int frames = 0;
        for (;;) {
            auto frame = video->next();
            ASSERT_TRUE(frame) << frame.error().message;
            if (!*frame)
                break;
            lastFrame = (*frame)->pts();
            ++frames;
        }
        EXPECT_GT(lastFrame, duration - 0.2);
        EXPECT_GT(frames, duration * 15) << "the window changed 25 times a second";
        auto audio = media::AudioReader::open(folder / RecordingSession::kCaptureMovie, {48000, 1});
        ASSERT_TRUE(audio) << audio.error().message;
        std::vector<float> last(48000 / 2);
        ASSERT_TRUE(
            audio->read(int64_t((duration - 0.6) * 48000), int64_t(last.size()), last.data()));
        float peak = 0;
        for (float s : last)
            peak = std::max(peak, std::abs(s));
        EXPECT_GT(peak, 0.2f) << "the sound of the last closed fragment is there";
    }
}

}  // namespace
}  // namespace vm
