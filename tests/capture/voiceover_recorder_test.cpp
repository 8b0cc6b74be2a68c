#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/monotonic_clock.h"
#include "capture/voiceover_recorder.h"
#include "fixtures/temp_dir.h"
#include "media/audio_reader.h"
#include "media/movie_info.h"
#include "support/environment_override.h"
#include "support/pulse_sources.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using testing::ClickFeeder;
using testing::DefaultInput;
using testing::LoadedModule;
using testing::soundServerConfigured;

template <typename Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds limit = 10s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::vector<float> decodeAll(const std::filesystem::path& path, double seconds) {
    std::vector<float> samples(size_t(seconds * 48000), 0.0f);
    auto reader = media::AudioReader::open(path, {48000, 1});
    EXPECT_TRUE(reader);
    if (reader) {
        EXPECT_TRUE(reader->read(0, int64_t(samples.size()), samples.data()));
    }
    return samples;
}

class VoiceoverRecorderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!soundServerConfigured())
            GTEST_SKIP() << "no sound server configured";
    }
    testing::TempDir dir;
};

TEST_F(VoiceoverRecorderTest, RecordsTheDefaultInputIntoATakeWithItsFirstSampleTime) {
    VoiceoverRecorder recorder;
    std::atomic<int> levels{0};
    std::atomic<float> loudest{0};
    recorder.onLevel = [&](float level) {
        ++levels;
        loudest = std::max(loudest.load(), level);
    };
    auto path = dir / "recording" / "voiceover" / "take-A.m4a";
    double before = nanosecondsToSeconds(monotonicNanoseconds());
    auto started = recorder.start(path);
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_TRUE(std::filesystem::is_directory(path.parent_path())) << "its folder is made";

    auto again = recorder.start(dir / "other.m4a");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message,
              "The voiceover couldn’t start recording: A voiceover is already being recorded.");
    EXPECT_FALSE(std::filesystem::exists(dir / "other.m4a"));

    ASSERT_TRUE(waitUntil([&] { return recorder.firstSampleHostTime().has_value(); }));
    std::this_thread::sleep_for(600ms);
    auto take = recorder.stop();
    double after = nanosecondsToSeconds(monotonicNanoseconds());
    ASSERT_TRUE(take);
    EXPECT_EQ(take->path, path);
    // The test server's tone source hands out its sound in blocks of up to 2 s ahead of
    // time, so neither the first sample's time nor the take's length is exact here (the
    // click test below measures timing on a source that runs in real time).
    EXPECT_GT(take->firstSampleHostTime, before - 2.5);
    EXPECT_LT(take->firstSampleHostTime, after);
    EXPECT_GT(take->duration, 0.4);
    EXPECT_GE(levels.load(), 5) << "about 20 reports a second";
    EXPECT_GT(loudest.load(), 0.05f) << "the test microphone plays a tone";

    auto info = media::probeMovie(path);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->tracks.size(), 1u);
    EXPECT_EQ(info->tracks[0].codec, "aac");
    EXPECT_EQ(info->tracks[0].channels, 1);
    EXPECT_EQ(info->tracks[0].sampleRate, 48000);

    EXPECT_FALSE(recorder.stop()) << "no take is active any more";
    recorder.cancel();
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(VoiceoverRecorderTest, CancelDeletesTheTakeAndANewTakeCanFollow) {
    VoiceoverRecorder recorder;
    auto path = dir / "take-B.m4a";
    ASSERT_TRUE(recorder.start(path));
    ASSERT_TRUE(waitUntil([&] { return recorder.firstSampleHostTime().has_value(); }));
    recorder.cancel();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(recorder.firstSampleHostTime() && recorder.stop());

    ASSERT_TRUE(recorder.start(dir / "take-C.m4a"));
    {
        // Releasing a recorder with a take running deletes the take.
        VoiceoverRecorder released;
        ASSERT_TRUE(released.start(dir / "take-D.m4a"));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "take-D.m4a"));
    // A take without a single sample is not kept, so the stop waits for the first one.
    ASSERT_TRUE(waitUntil([&] { return recorder.firstSampleHostTime().has_value(); }));
    EXPECT_TRUE(recorder.stop());
}

TEST_F(VoiceoverRecorderTest, RefusesToRecordAnOutputsMonitorAsTheMicrophone) {
    DefaultInput monitor("vellomark_null.monitor");
    VoiceoverRecorder recorder;
    auto started = recorder.start(dir / "take-E.m4a");
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, "No microphone is connected.");
    EXPECT_FALSE(std::filesystem::exists(dir / "take-E.m4a"));
}

// A start that fails tells a microphone that cannot be opened (the window's alert) from
// a take file that cannot be written (a notice).
TEST_F(VoiceoverRecorderTest, AStartFailureSaysWhetherTheMicrophoneCouldNotBeOpened) {
    std::filesystem::create_directories(dir / "taken");
    std::ofstream(dir / "taken" / "file") << "not a folder";
    struct Case {
        const char* name;
        std::optional<std::string> defaultInput;
        std::optional<std::string> soundServer;
        std::filesystem::path take;
        bool refusesMicrophone;
        VoiceoverRecorder::MicrophoneRefusal why;  // when it does
    };
    using Refusal = VoiceoverRecorder::MicrophoneRefusal;
    const Case cases[] = {
        {"no microphone", "vellomark_null.monitor", std::nullopt, dir / "take-F.m4a", true,
         Refusal::noMicrophone},
        {"no sound server", std::nullopt, "unix:/nonexistent/vellomark-no-server",
         dir / "take-G.m4a", true, Refusal::soundServer},
        {"take folder is a file", std::nullopt, std::nullopt, dir / "taken" / "file" / "take.m4a",
         false, Refusal::accessOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DefaultInput> input;
        if (c.defaultInput)
            input.emplace(*c.defaultInput);
        std::optional<testing::EnvironmentOverride> server;
        if (c.soundServer)
            server.emplace("PULSE_SERVER", *c.soundServer);
        VoiceoverRecorder recorder;
        auto started = recorder.start(c.take);
        ASSERT_FALSE(started);
        EXPECT_EQ(VoiceoverRecorder::refusesMicrophone(started.error()), c.refusesMicrophone)
            << started.error().message;
        if (c.refusesMicrophone) {
            EXPECT_EQ(VoiceoverRecorder::refusalOf(started.error()), c.why);
        }
    }
    EXPECT_TRUE(VoiceoverRecorder::refusesMicrophone(VoiceoverRecorder::permissionDenied()));
    EXPECT_EQ(VoiceoverRecorder::refusalOf(VoiceoverRecorder::permissionDenied()),
              Refusal::accessOff);
}

TEST_F(VoiceoverRecorderTest, AnUnpluggedMicrophoneInterruptsOnceAndTheTakeSoFarIsKept) {
    LoadedModule mic("module-sine-source source_name=vellomark_unplugged rate=48000 frequency=440");
    ASSERT_TRUE(mic.loaded());
    DefaultInput input("vellomark_unplugged");
    VoiceoverRecorder recorder;
    std::mutex mutex;
    std::vector<std::string> interruptions;
    recorder.onInterruption = [&](const Error& error) {
        std::lock_guard lock(mutex);
        interruptions.push_back(error.message);
    };
    ASSERT_TRUE(recorder.start(dir / "take-F.m4a"));
    ASSERT_TRUE(waitUntil([&] { return recorder.firstSampleHostTime().has_value(); }));
    std::this_thread::sleep_for(300ms);
    mic.unload();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return !interruptions.empty();
    }));
    std::this_thread::sleep_for(100ms);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(interruptions, std::vector<std::string>{"No microphone is connected."});
    }
    auto take = recorder.stop();
    ASSERT_TRUE(take);
    EXPECT_GT(take->duration, 0.2);
    EXPECT_TRUE(std::filesystem::exists(dir / "take-F.m4a"));
}

TEST_F(VoiceoverRecorderTest, AClickLandsInTheTakeAtTheTimeItWasHeard) {
    auto fifo = dir / "microphone";
    LoadedModule mic(testing::pipeSourceModule("vellomark_click_mic", fifo));
    ASSERT_TRUE(mic.loaded());
    DefaultInput input("vellomark_click_mic");
    VoiceoverRecorder recorder;
    ASSERT_TRUE(recorder.start(dir / "take-G.m4a"));
    // Fed only while the source is read: what waits in the pipe would arrive late.
    ClickFeeder player(fifo);
    ASSERT_TRUE(player.ok());
    ASSERT_TRUE(waitUntil([&] { return recorder.firstSampleHostTime().has_value(); }));
    std::this_thread::sleep_for(400ms);
    player.click();
    ASSERT_TRUE(waitUntil([&] { return player.clickTime() > 0; }));
    std::this_thread::sleep_for(300ms);
    auto take = recorder.stop();
    double clickTime = player.clickTime();
    ASSERT_TRUE(take);

    auto samples = decodeAll(take->path, take->duration);
    size_t loudest = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > std::fabs(samples[loudest]))
            loudest = i;
    }
    ASSERT_GT(std::fabs(samples[loudest]), 0.3f) << "the click was recorded";
    double heardAt = take->firstSampleHostTime + double(loudest) / 48000;
    EXPECT_NEAR(heardAt, clickTime, 0.020 + player.lateness())
        << "the test's microphone fell " << player.lateness() << " s behind";
}

}  // namespace
}  // namespace vm
