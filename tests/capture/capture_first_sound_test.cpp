#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/monotonic_clock.h"
#include "engine_harness.h"
#include "media/audio_reader.h"
#include "media/movie_info.h"
#include "media/video_decoder.h"
#include "models/events_file.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"
#include "support/click_player.h"
#include "support/machine_load.h"
#include "support/pulse_sources.h"
#include "support/x11_test_support.h"
#include "sync_probes.h"

namespace vm {
namespace {

using testing::awaitFirstPicture;
using testing::drawFlash;
using testing::flashOnDisk;
using testing::flashTimes;
using testing::levelBetween;
using testing::trackSound;

void sleepUntil(int64_t atNs) {
    timespec wake{time_t(atNs / 1'000'000'000), long(atNs % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) != 0) {
    }
}

// Where loud clicks start over the quiet tone, in seconds.
std::vector<double> clickOnsets(const std::vector<float>& samples) {
    std::vector<double> onsets;
    int64_t loudAt = -48000;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < 0.6f)
            continue;
        if (int64_t(i) - loudAt > 960)
            onsets.push_back(double(i) / 48000);
        loudAt = int64_t(i);
    }
    return onsets;
}

std::string listOf(const std::vector<double>& times) {
    std::string text;
    for (double t : times)
        text += " " + std::to_string(t);
    return text;
}

std::vector<std::string> fillerLines(const testing::EngineHarness& harness) {
    std::vector<std::string> lines;
    for (const auto& line : harness.linesStarting("capture — ")) {
        if (line.find("silence stands in") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

// A quiet tone playing under the player's clicks, heard by the system audio and, unless
// the test gives the microphone a source of its own, by the microphone: by default that is
// the output's monitor for the test's life.
struct ToneOnBothTracks {
    explicit ToneOnBothTracks(int64_t bufferUs,
                              const std::string& microphone = "vellomark_null.monitor")
        : input(microphone), player(bufferUs) {
        player.playTone(0.25f);
    }
    bool playing() {
        return testing::eventually([&] { return player.running(); }, std::chrono::seconds(30));
    }
    testing::DefaultInput input;
    testing::ClickPlayer player;
};

// Polls a check that reads files (a decoder over the growing movie) at a pace that leaves
// the recording the processors, up to a limit that only guards against a hang.
bool comesTrue(const std::function<bool()>& check, std::chrono::seconds limit) {
    return testing::eventually(
        [&] {
            if (check())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return false;
        },
        limit);
}

struct FirstSoundCase {
    const char* name;
    bool systemAudio;
    bool microphone;
    int64_t bufferUs;  // how far ahead the output takes the sound
    int countdownSeconds;
    // The microphone is a source of its own that hands on its sound two seconds after it
    // was heard, in blocks (the sine source's fixed latency), not the output's monitor.
    bool lateMicrophone = false;
};

class CaptureFirstSound : public ::testing::TestWithParam<FirstSoundCase> {};

// A quiet tone plays from before the start, with a loud click every tenth of a second:
// every track carries the tone from the first picture on, and every click after it at its
// time, whether the sound streams had a countdown to open in or none, and whether the
// output takes its sound a moment or two seconds ahead of playing it. The microphone is
// the output's monitor here, so it hears what the output plays; or a microphone that hands
// on its sound seconds late, whose sound from the first picture on is in its track all the
// same, while the first picture does not wait for it.
TEST_P(CaptureFirstSound, EveryTrackHasItsSoundFromTheFirstPicture) {
    const FirstSoundCase& c = GetParam();
    VM_REQUIRE_DISPLAY();
    if (!testing::soundServerConfigured())
        GTEST_SKIP() << "no sound server to record";
    testing::TestDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    xcb_window_t flash = desktop.makeWindow(0, 0, 320, 180, testing::pixelOf(0, 0, 0));
    // Loaded for this test alone, so no other stream keeps it running: its first block
    // comes as the recording's stream opens, the next two seconds later.
    std::optional<testing::LoadedModule> lateSource;
    if (c.lateMicrophone) {
        lateSource.emplace(
            "module-sine-source source_name=vellomark_late_mic rate=48000 frequency=660");
        ASSERT_TRUE(lateSource->loaded());
    }
    ToneOnBothTracks tone(c.bufferUs,
                          c.lateMicrophone ? "vellomark_late_mic" : "vellomark_null.monitor");
    ASSERT_TRUE(tone.playing());
    testing::ClickPlayer& player = tone.player;

    const int64_t spacing = 100'000'000;
    const int64_t lead = c.bufferUs * 1000 + 300'000'000;
    const int64_t firstClick = monotonicNanoseconds() + lead;
    const int kClicks = 30 + 10 * c.countdownSeconds;
    for (int i = 0; i < kClicks; ++i)
        player.clickAt(firstClick + i * spacing);

    testing::EngineHarness harness([] { return nullptr; });
    auto space = X11Desktop::open().value()->space();
    harness.engine().refreshDisplays();
    const auto target = CaptureTarget::makeArea(*harness.engine().selectedDisplayID(),
                                                space.toGlobal(Rect{0, 0, 320, 180}));
    sleepUntil(firstClick);
    if (c.countdownSeconds > 0) {
        harness.engine().prepareSound(c.systemAudio, c.microphone);
        std::this_thread::sleep_for(std::chrono::seconds(c.countdownSeconds));
    }
    const int64_t startAsked = monotonicNanoseconds();
    harness.engine().start(target, c.systemAudio, c.microphone, false, false);
    ASSERT_EQ(harness.engine().state().kind, CaptureEngine::StateKind::recording)
        << harness.engine().lastError().value_or("");
    auto folder = harness.folder();
    auto movie = folder / RecordingSession::kCaptureMovie;
    // The flash must come after the first picture, or it would open the movie.
    const std::optional<double> firstPicture = awaitFirstPicture(folder);
    ASSERT_TRUE(firstPicture) << "the first picture was taken";
    const int64_t flashAsked = monotonicNanoseconds();
    const int64_t flashNs = drawFlash(desktop, flash);
    // The recording runs on until the flash is in the movie on disk: grabbed, encoded and
    // written, however long a busy machine takes for that.
    ASSERT_TRUE(comesTrue([&] { return flashOnDisk(movie); }, std::chrono::seconds(120)))
        << "the flash reached the movie on disk";
    ASSERT_TRUE(harness.engine().stop()) << harness.engine().lastError().value_or("");
    player.stop();
    desktop.destroy(flash);

    EXPECT_TRUE(fillerLines(harness).empty()) << fillerLines(harness).front();
    auto events = EventsFile::load(folder / RecordingSession::kEventsFile);
    ASSERT_TRUE(events) << events.error().message;
    const double duration = events->meta.duration;
    auto flashes = flashTimes(movie);
    ASSERT_EQ(flashes.size(), 1u) << "the flash is in the picture";
    // The first picture's moment, from where the flash drawn at a known moment shows.
    const int64_t zeroNs = flashNs - secondsToNanoseconds(flashes.front());
    auto info = media::probeMovie(movie);
    ASSERT_TRUE(info) << info.error().message;
    std::vector<int> sound;
    for (const auto& track : info->tracks) {
        if (track.kind == media::TrackKind::audio)
            sound.push_back(track.index);
    }
    ASSERT_EQ(sound.size(), size_t(int(c.systemAudio) + int(c.microphone)));
    // The flash's time is the server's for the property changed with it: a server held up
    // between the drawing and the property stamps it late, and the first picture's moment
    // is then unsure by as much.
    const bool onTime = !testing::machineTooBusy() && flashNs - flashAsked < 5'000'000;
    // The first picture waits for no sound still on its way. This microphone hands on its
    // sound in blocks of two seconds: what was heard when the start was asked comes two
    // seconds later without a countdown, and a second later with one (which opened it three
    // seconds before); a start that waited for it takes that long at any load, while one
    // that does not has its first picture within a few tenths of a second even at five
    // times the processors of load.
    RecordProperty("firstPictureAfterStartAsked",
                   std::to_string(*firstPicture - nanosecondsToSeconds(startAsked)));
    if (c.lateMicrophone) {
        EXPECT_LT(*firstPicture - nanosecondsToSeconds(startAsked), 0.75)
            << "the first picture waited for the microphone's late sound";
    }
    for (size_t t = 0; t < sound.size(); ++t) {
        SCOPED_TRACE("sound track " + std::to_string(t));
        // The late microphone hears its own steady tone, not the player.
        const bool ownTone = c.lateMicrophone && c.microphone && t + 1 == sound.size();
        std::optional<int64_t> end;
        auto samples = trackSound(movie, sound[t], duration, &end);
        ASSERT_FALSE(samples.empty());
        // The tone from within 20 ms of the first picture, and no hole in its first moments.
        size_t toneFrom = 0;
        while (toneFrom < samples.size() && std::abs(samples[toneFrom]) < 0.1f)
            ++toneFrom;
        if (ownTone || player.heardOnTime(zeroNs)) {
            EXPECT_LE(double(toneFrom) / 48000, 0.020) << "the tone's first moments are missing";
        }
        // In 20 ms pieces, none silent: the writer may move the sound by a few milliseconds
        // where the sound server's clock is corrected, and a busy machine may hold the
        // player's stream up as long, which is no loss of a start. Past three times the
        // processors of load, the server itself may drop a piece of what it recorded before
        // any program reads it, so holes are judged only below that.
        for (double at = 0.020; at < 0.300 && !testing::machineTooBusy(); at += 0.020) {
            // A hole the player's own stream had (it ran dry on a busy machine) is not ours.
            if (!ownTone && !player.heardOnTime(zeroNs + secondsToNanoseconds(at)))
                continue;
            ASSERT_GT(levelBetween(samples, at, at + 0.020), 0.05)
                << "silence at " << at << " s of " << duration << " s";
        }
        if (!onTime || ownTone)
            continue;
        // Every click played after the first picture, at its time.
        auto heard = clickOnsets(samples);
        for (int i = 0; i < kClicks; ++i) {
            const int64_t at = firstClick + i * spacing;
            const double expected = nanosecondsToSeconds(at - zeroNs);
            if (expected < 0 || expected > duration - 0.050 || !player.heardOnTime(at))
                continue;
            auto nearest = std::min_element(heard.begin(), heard.end(), [&](double a, double b) {
                return std::abs(a - expected) < std::abs(b - expected);
            });
            ASSERT_NE(nearest, heard.end()) << "no click heard";
            EXPECT_NEAR(*nearest, expected, 0.020) << "clicks at" << listOf(heard);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    SourcesLatenciesAndCountdowns, CaptureFirstSound,
    ::testing::Values(FirstSoundCase{"SystemAudioQuickNoCountdown", true, false, 20'000, 0},
                      FirstSoundCase{"SystemAudioQuickCountdown", true, false, 20'000, 3},
                      FirstSoundCase{"SystemAudioSlowNoCountdown", true, false, 2'000'000, 0},
                      FirstSoundCase{"SystemAudioSlowCountdown", true, false, 2'000'000, 3},
                      FirstSoundCase{"MicrophoneQuickNoCountdown", false, true, 20'000, 0},
                      FirstSoundCase{"MicrophoneQuickCountdown", false, true, 20'000, 3},
                      FirstSoundCase{"MicrophoneSlowNoCountdown", false, true, 2'000'000, 0},
                      FirstSoundCase{"MicrophoneSlowCountdown", false, true, 2'000'000, 3},
                      FirstSoundCase{"BothQuickNoCountdown", true, true, 20'000, 0},
                      FirstSoundCase{"BothQuickCountdown", true, true, 20'000, 3},
                      FirstSoundCase{"BothSlowNoCountdown", true, true, 2'000'000, 0},
                      FirstSoundCase{"BothSlowCountdown", true, true, 2'000'000, 3},
                      FirstSoundCase{"LateMicrophoneNoCountdown", true, true, 20'000, 0, true},
                      FirstSoundCase{"LateMicrophoneCountdown", true, true, 20'000, 3, true}),
    [](const ::testing::TestParamInfo<FirstSoundCase>& info) { return info.param.name; });

// A stop asked for while the machine is busy ends the picture, both sound tracks and the
// event log at the moment it was asked for, however long the stop itself then takes.
TEST(CaptureStop, ABusyMachineEndsEverythingAtTheMomentTheStopWasAsked) {
    VM_REQUIRE_DISPLAY();
    if (!testing::soundServerConfigured())
        GTEST_SKIP() << "no sound server to record";
    testing::TestDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    xcb_window_t window = desktop.makeWindow(0, 0, 320, 180, testing::pixelOf(0, 0, 255));
    ToneOnBothTracks tone(150'000);
    ASSERT_TRUE(tone.playing());

    testing::EngineHarness harness([] { return nullptr; });
    auto space = X11Desktop::open().value()->space();
    harness.engine().refreshDisplays();
    harness.engine().start(CaptureTarget::makeArea(*harness.engine().selectedDisplayID(),
                                                   space.toGlobal(Rect{0, 0, 320, 180})),
                           true, true, true, false);
    ASSERT_EQ(harness.engine().state().kind, CaptureEngine::StateKind::recording)
        << harness.engine().lastError().value_or("");
    auto folder = harness.folder();
    const int64_t startedNs = monotonicNanoseconds();
    // The picture changes up to the stop, so it has something to end with.
    std::atomic<bool> drawing{true};
    std::thread painter([&] {
        testing::TestDesktop own;
        for (int step = 0; drawing; ++step) {
            own.fill(window, step % 2 ? testing::pixelOf(0, 0, 200) : testing::pixelOf(0, 0, 255));
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    });
    std::atomic<bool> busy{true};
    std::vector<std::thread> loops;
    for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i) {
        loops.emplace_back([&] {
            while (busy) {
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const int64_t askedNs = monotonicNanoseconds();
    auto session = harness.engine().stop();
    busy = false;
    for (auto& loop : loops)
        loop.join();
    drawing = false;
    painter.join();
    desktop.destroy(window);
    ASSERT_TRUE(session) << harness.engine().lastError().value_or("");

    auto events = EventsFile::load(folder / RecordingSession::kEventsFile);
    ASSERT_TRUE(events) << events.error().message;
    const double duration = events->meta.duration;
    // The first frame came after start returned and before this test's clock was read.
    const double asked = nanosecondsToSeconds(askedNs - startedNs);
    EXPECT_NEAR(duration, asked, 0.100) << "the event log's duration";
    auto info = media::probeMovie(folder / RecordingSession::kCaptureMovie);
    ASSERT_TRUE(info) << info.error().message;
    const media::TrackInfo* video = info->firstTrack(media::TrackKind::video);
    ASSERT_TRUE(video && video->duration);
    EXPECT_NEAR(*video->duration, duration, 0.100) << "the picture";
    // The painter changes the picture every 15 ms: however busy the machine, the movie keeps
    // at least one picture per 0.1 s of the recording, or each one missing is counted.
    int pictures = 0;
    auto decoder = media::VideoDecoder::open(folder / RecordingSession::kCaptureMovie);
    ASSERT_TRUE(decoder) << decoder.error().message;
    for (auto picture = decoder->next(); picture && *picture; picture = decoder->next())
        ++pictures;
    const auto statistics = harness.engine().lastStatistics();
    std::printf("[ measured ] %.2f s: %d pictures kept, %llu grabbed, %llu dropped or missed\n",
                duration, pictures, (unsigned long long)statistics.framesDelivered,
                (unsigned long long)statistics.framesDropped);
    EXPECT_GE(double(pictures) + double(statistics.framesDropped), std::floor(duration / 0.1))
        << "pictures neither kept nor counted";
    auto audio = info->tracksOf(media::TrackKind::audio);
    ASSERT_EQ(audio.size(), 2u);
    for (size_t t = 0; t < audio.size(); ++t) {
        // The track's end is known once it was read past.
        std::optional<int64_t> end;
        trackSound(folder / RecordingSession::kCaptureMovie, audio[t].index, duration + 1, &end);
        ASSERT_TRUE(end);
        EXPECT_NEAR(double(*end) / 48000, duration, 0.100) << "sound track " << t;
    }
}

}  // namespace
}  // namespace vm
