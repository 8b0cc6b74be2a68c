#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>

#include "base/file_io.h"
#include "timeline/audio_envelope.h"
#include "timeline/waveform_cache.h"

namespace vm {
namespace {

// Four hops a second keeps every hop boundary exact in binary floating point.
AudioEnvelope rampEnvelope() {
    std::vector<float> peak, rms;
    for (int i = 0; i < 8; ++i) {
        peak.push_back(static_cast<float>(-60 + i));
        rms.push_back(static_cast<float>(-80 + 2 * i));
    }
    return AudioEnvelope(4, 2, peak, rms);
}

TEST(AudioEnvelope, LevelsReadTheHopsTheSpanTouches) {
    struct Case {
        double from, to;
        double peak, rms;
    };
    const Case cases[] = {
        {0.25, 0.5, -59, -78},                         // exactly hop 1
        {0.5, 0.25, -59, -78},                         // bounds in either order
        {0.25, 0.25, -59, -78},                        // zero length reads hop floor(t * h)
        {0.3, 0.3, -59, -78},   {0.1, 0.9, -57, -74},  // touches hops 0 to 3
        {0, 2, -53, -66},       {-5, -1, -60, -80},    // wholly before the start: hop 0
        {10, 20, -53, -66},                            // wholly after the end: the last hop
        {1.75, 100, -53, -66},
    };
    auto envelope = rampEnvelope();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "..." << c.to);
        EXPECT_EQ(envelope.levels(c.from, c.to), (AudioEnvelope::Levels{c.peak, c.rms}));
    }
}

TEST(AudioEnvelope, LevelsNeverGoBelowTheFloorAndSurviveNonFiniteTimes) {
    AudioEnvelope quiet(50, 0.04, {-120, -130}, {-140, -150});
    EXPECT_EQ(quiet.levels(0, 1), (AudioEnvelope::Levels{-100, -100}));
    EXPECT_EQ(AudioEnvelope().levels(0, 1), (AudioEnvelope::Levels{-100, -100}));

    auto envelope = rampEnvelope();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(envelope.levels(-inf, inf), (AudioEnvelope::Levels{-53, -66}));
    EXPECT_EQ(envelope.levels(1e300, 1e301), (AudioEnvelope::Levels{-53, -66}));
    auto withNaN = envelope.levels(nan, nan);
    EXPECT_GE(withNaN.peak, -60);
    EXPECT_LE(withNaN.peak, -53);
}

TEST(AudioEnvelope, EssentiallySilentBelowMinus70) {
    struct Case {
        std::vector<float> peak;
        bool silent;
    };
    const Case cases[] = {
        {{}, true},
        {{-100, -70.0f, -80}, false},
        {{-100, -70.01f, -80}, true},
        {{-69.99f}, false},
        {{-100}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.peak));
        AudioEnvelope envelope(50, 1, c.peak, c.peak);
        EXPECT_EQ(envelope.isEssentiallySilent(), c.silent);
    }
}

std::vector<float> repeated(std::initializer_list<std::pair<int, float>> runs) {
    std::vector<float> out;
    for (auto [count, value] : runs)
        out.insert(out.end(), static_cast<std::size_t>(count), value);
    return out;
}

TEST(AudioEnvelope, SuggestedThresholdFollowsThePercentileRule) {
    struct Case {
        const char* name;
        std::vector<float> rms;
        double expected;
    };
    const Case cases[] = {
        {"no hops", {}, -38},
        {"eight hops whatever their levels", repeated({{4, -90}, {4, -10}}), -38},
        {"all at the floor: -94 raised to -60", repeated({{9, -100}}), -60},
        {"noise -20 and loud -10: capped at -18", repeated({{5, -20}, {5, -10}}), -18},
        // n = 11: noise is index 1, the 0.95 percentile index 9.
        {"loud - 12 between noise + 8 and noise + 14", repeated({{9, -50}, {2, -20}}), -36},
        {"loud - 12 below noise + 8", repeated({{9, -50}, {2, -40}}), -42},
        {"loud exactly noise + 6 is not louder", repeated({{9, -50}, {2, -44}}), -44},
        {"loud just above noise + 6", repeated({{9, -50}, {2, -43.5f}}), -42},
        {"top - 6 beats a quiet 0.95 percentile", repeated({{10, -50}, {1, -10}}), -36},
        {"nine hops use the rule", repeated({{8, -50}, {1, -10}}), -36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioEnvelope envelope(50, 1, c.rms, c.rms);
        EXPECT_DOUBLE_EQ(envelope.suggestedThresholdDB(), c.expected);
    }
}

TEST(AudioEnvelope, SuggestedThresholdStaysInItsBoundsOverDamagedLevels) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AudioEnvelope envelope(50, 1, std::vector<float>(20, nan), std::vector<float>(20, nan));
    double t = envelope.suggestedThresholdDB();
    EXPECT_GE(t, -60);
    EXPECT_LE(t, -18);
}

TEST(AudioEnvelope, SilentEnvelopeLength) {
    struct Case {
        double duration, hops;
        std::size_t count;
        double storedHops, storedDuration;
    };
    const Case cases[] = {
        {0, 50, 5, 50, 0},  // 0.1 s at 50 hops a second
        {2, 50, 100, 50, 2}, {2.001, 50, 101, 50, 2.001},       {-3, 50, 5, 50, 0},
        {1, 0.5, 1, 1, 1},  // hop count from the given rate, stored rate at least 1
        {1, -4, 1, 1, 1},    {1e12, 50, 86400 * 200, 50, 1e12},  // a damaged length cannot exhaust
                                                                 // memory
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " s at " << c.hops);
        auto envelope = AudioEnvelope::silent(c.duration, c.hops);
        EXPECT_EQ(envelope.peakDB.size(), c.count);
        EXPECT_EQ(envelope.rmsDB.size(), c.count);
        EXPECT_EQ(envelope.hopsPerSecond, c.storedHops);
        EXPECT_EQ(envelope.duration, c.storedDuration);
        auto atFloor = [](float v) { return v == -100.0f; };
        EXPECT_TRUE(std::all_of(envelope.rmsDB.begin(), envelope.rmsDB.end(), atFloor));
        EXPECT_TRUE(std::all_of(envelope.peakDB.begin(), envelope.peakDB.end(), atFloor));
        EXPECT_TRUE(envelope.isEssentiallySilent());
    }
}

TEST(AudioEnvelope, ConstructionKeepsRateAndDurationInBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(AudioEnvelope(0.2, -1, {}, {}).hopsPerSecond, 1);
    EXPECT_EQ(AudioEnvelope(0.2, -1, {}, {}).duration, 0);
    EXPECT_EQ(AudioEnvelope(nan, nan, {}, {}).hopsPerSecond, 1);
    EXPECT_EQ(AudioEnvelope(nan, nan, {}, {}).duration, 0);
}

std::string cacheText(const std::string& version, const std::string& peak, const std::string& rms) {
    return R"({"version":)" + version + R"(,"hopsPerSecond":50,"duration":1.5,"peak":")" + peak +
           R"(","rms":")" + rms + R"("})";
}

std::string base64Of(std::size_t byteCount) {
    std::vector<std::uint8_t> bytes(byteCount, 0);
    return json::encodeValue(json::Bytes{bytes}).get<std::string>();
}

TEST(AudioEnvelope, CacheDecodingChecksVersionAndChannels) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // empty: decodes
        std::size_t hops;
    };
    const Case cases[] = {
        {"version 2", cacheText("2", base64Of(40), base64Of(40)),
         "Unsupported waveform cache version", 0},
        {"version 0", cacheText("0", base64Of(40), base64Of(40)),
         "Unsupported waveform cache version", 0},
        {"version checked before channels", cacheText("2", base64Of(40), base64Of(44)),
         "Unsupported waveform cache version", 0},
        {"40 and 44 bytes", cacheText("1", base64Of(40), base64Of(44)),
         "Mismatched waveform channels", 0},
        {"channels checked before the numbers",
         R"({"version":1,"peak":")" + base64Of(4) + R"(","rms":""})",
         "Mismatched waveform channels", 0},
        {"42 bytes each: trailing bytes ignored", cacheText("1", base64Of(42), base64Of(42)), "",
         10},
        {"fewer than 4 bytes", cacheText("1", base64Of(3), base64Of(0)), "", 0},
        {"version 1.0 is the integer 1", cacheText("1.0", base64Of(8), base64Of(8)), "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = json::decodeDocument<AudioEnvelope>(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(decoded.ok()) << decoded.error().message;
            EXPECT_EQ(decoded->peakDB.size(), c.hops);
            EXPECT_EQ(decoded->rmsDB.size(), c.hops);
        } else {
            ASSERT_FALSE(decoded.ok());
            EXPECT_EQ(decoded.error().message, c.error);
        }
    }
}

TEST(AudioEnvelope, CacheDecodingFailsOnMissingOrMistypedKeys) {
    const std::string good = base64Of(8);
    const std::string texts[] = {
        R"({"hopsPerSecond":50,"duration":1,"peak":")" + good + R"(","rms":")" + good + R"("})",
        R"({"version":1,"duration":1,"peak":")" + good + R"(","rms":")" + good + R"("})",
        R"({"version":1,"hopsPerSecond":50,"peak":")" + good + R"(","rms":")" + good + R"("})",
        R"({"version":1,"hopsPerSecond":50,"duration":1,"rms":")" + good + R"("})",
        R"({"version":"1","hopsPerSecond":50,"duration":1,"peak":")" + good + R"(","rms":")" +
            good + R"("})",
        R"({"version":1,"hopsPerSecond":50,"duration":1,"peak":"!!!!","rms":")" + good + R"("})",
        R"({"version":1,"hopsPerSecond":"fast","duration":1,"peak":")" + good + R"(","rms":")" +
            good + R"("})",
        "[]",
        "{",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(json::decodeDocument<AudioEnvelope>(text).ok());
    }
}

TEST(AudioEnvelope, CacheDecodingRaisesRateAndDuration) {
    auto decoded = json::decodeDocument<AudioEnvelope>(
        R"({"version":1,"hopsPerSecond":0.25,"duration":-3,"peak":"","rms":""})");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->hopsPerSecond, 1);
    EXPECT_EQ(decoded->duration, 0);
}

TEST(AudioEnvelope, EncodesLevelsAsLittleEndianFloatsInBase64) {
    AudioEnvelope envelope(50, 1.5, {1.0f}, {-100.0f});
    auto text = json::encodeDocument(envelope);
    ASSERT_TRUE(text.ok());
    auto value = json::parse(*text);
    EXPECT_EQ(value["version"], 1);
    EXPECT_EQ(value["hopsPerSecond"], 50.0);
    EXPECT_EQ(value["duration"], 1.5);
    EXPECT_EQ(value["peak"], "AACAPw==");  // 00 00 80 3F
    EXPECT_EQ(value["rms"], "AADIwg==");   // 00 00 C8 C2
    EXPECT_EQ(value.size(), 5u);
}

TEST(AudioEnvelope, EncodeDecodeRoundTrip) {
    std::vector<float> peak, rms;
    for (int i = 0; i < 1000; ++i) {
        peak.push_back(static_cast<float>(-100 + std::fmod(i * 0.731, 100.0)));
        rms.push_back(static_cast<float>(-100 + std::fmod(i * 0.377, 90.0)));
    }
    const AudioEnvelope envelopes[] = {
        AudioEnvelope(50, 20.0 / 1000 * 1000, peak, rms),
        AudioEnvelope(1, 0, {}, {}),
        AudioEnvelope::silent(3.3, 50),
        AudioEnvelope(48.5, 0.123456789, {-0.0f, 1e-30f}, {-100, 3.4e38f}),
    };
    for (const auto& envelope : envelopes) {
        auto text = json::encodeDocument(envelope);
        ASSERT_TRUE(text.ok());
        auto back = json::decodeDocument<AudioEnvelope>(*text);
        ASSERT_TRUE(back.ok()) << back.error().message;
        EXPECT_EQ(*back, envelope);
    }
}

class WaveformCacheFolder : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("vellomark-waveform-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(WaveformCacheFolder, WritesAndReadsBackTheSameEnvelope) {
    auto envelope = AudioEnvelope::silent(2, 50);
    envelope.peakDB[7] = -3.5f;
    ASSERT_TRUE(writeWaveformCache(folder_, {envelope, 4.25}).ok());
    auto back = readWaveformCache(folder_, 4.25);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(back->envelope, envelope);
    EXPECT_EQ(back->sourceDuration, 4.25);
    // The recording's length sits beside the envelope's own keys, which read as before.
    auto text = readFile(folder_ / "waveform.json");
    ASSERT_TRUE(text.ok());
    auto alone = json::decodeDocument<AudioEnvelope>(*text);
    ASSERT_TRUE(alone.ok()) << alone.error().message;
    EXPECT_EQ(*alone, envelope);
    // Nothing but the cache is left in the folder: the temporary file was renamed.
    auto entries = std::distance(std::filesystem::directory_iterator(folder_),
                                 std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
}

TEST_F(WaveformCacheFolder, AFailedWriteKeepsTheOldCache) {
    auto envelope = AudioEnvelope::silent(1, 50);
    ASSERT_TRUE(writeWaveformCache(folder_, {envelope, 1}).ok());
    auto before = readFile(folder_ / "waveform.json");
    ASSERT_TRUE(before.ok());

    AudioEnvelope broken = envelope;
    broken.duration = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(writeWaveformCache(folder_, {broken, 1}).ok());
    EXPECT_FALSE(
        writeWaveformCache(folder_, {envelope, std::numeric_limits<double>::quiet_NaN()}).ok());
    EXPECT_EQ(*readFile(folder_ / "waveform.json"), *before);
    EXPECT_FALSE(writeWaveformCache(folder_ / "missing-folder", {envelope, 1}).ok());
}

TEST_F(WaveformCacheFolder, MissingOrDamagedCacheIsAnError) {
    EXPECT_FALSE(readWaveformCache(folder_, 4.25).ok());
    ASSERT_TRUE(
        writeFileAtomically(folder_ / "waveform.json", cacheText("2", base64Of(4), base64Of(4)))
            .ok());
    auto damaged = readWaveformCache(folder_, 4.25);
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().message, "Unsupported waveform cache version");
}

// The largest cache an analysis can leave for a recording must load at every length, even
// with every Base64 character written escaped (levels whose bytes are all 0xFF).
TEST_F(WaveformCacheFolder, TheLargestCacheOfARecordingLoads) {
    for (double length : {0.2, 2.0, 3600.0}) {
        SCOPED_TRACE(length);
        const double madeFor = length + WaveformCache::kDurationSlack - 0.01;
        const auto hops = static_cast<std::size_t>(std::ceil(madeFor * 50));
        const std::vector<float> escaped(hops, std::bit_cast<float>(~std::uint32_t{0}));
        ASSERT_TRUE(
            writeWaveformCache(folder_, {AudioEnvelope(50, madeFor, escaped, escaped), madeFor})
                .ok());
        const auto text = readFile(folder_ / "waveform.json");
        ASSERT_TRUE(text.ok());
        ASSERT_NE(text->find(R"(\/\/\/\/)"), std::string::npos);
        auto back = readWaveformCache(folder_, length);
        ASSERT_TRUE(back.ok()) << back.error().message;
        EXPECT_EQ(back->envelope.peakDB.size(), hops);
        EXPECT_TRUE(back->fits(length));
    }
}

// A cache that claims to fit a short recording but holds far more hops than its length
// allows is refused by its size, before a byte of it is parsed, and the analysis runs again.
TEST_F(WaveformCacheFolder, ACacheTooLargeForItsRecordingIsRefusedUnread) {
    const std::vector<float> levels(200'000, -20.0f);
    ASSERT_TRUE(writeWaveformCache(folder_, {AudioEnvelope(50, 2, levels, levels), 2}).ok());
    const auto size = std::filesystem::file_size(folder_ / "waveform.json");
    ASSERT_GT(size, WaveformCache::mostBytes(2));
    auto refused = readWaveformCache(folder_, 2);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("is larger than"), std::string::npos)
        << refused.error().message;
    // The same file is read whole for a recording long enough to hold it.
    EXPECT_TRUE(readWaveformCache(folder_, 200'000 / 50).ok());
}

// The cache is judged by the length of the recording it was made for, which the envelope's
// own duration no longer tells once the sound ends before the picture; a cache written
// before that length was kept is judged by the envelope's duration.
TEST(WaveformCache, FitsTheRecordingItWasMadeFor) {
    struct Case {
        const char* name;
        std::string text;
        double recording;
        bool fits;
    };
    const std::string levels = R"("peak":")" + base64Of(8) + R"(","rms":")" + base64Of(8) + '"';
    const auto cache = [&](const std::string& members) {
        return R"({"version":1,"hopsPerSecond":50,)" + members + "," + levels + "}";
    };
    const Case cases[] = {
        {"sound ends 2 s early, made for this length", cache(R"("duration":5,"sourceDuration":6)"),
         6, true},
        {"within the slack", cache(R"("duration":5,"sourceDuration":60.5)"), 60, true},
        {"past the slack", cache(R"("duration":60,"sourceDuration":60.8)"), 60, false},
        {"made for another length, envelope alike", cache(R"("duration":6,"sourceDuration":9)"), 6,
         false},
        {"older cache, envelope's duration fits", cache(R"("duration":60.5)"), 60, true},
        {"older cache, envelope's duration off", cache(R"("duration":5)"), 6, false},
        {"null length reads as absent", cache(R"("duration":6,"sourceDuration":null)"), 6, true},
        {"no levels",
         R"({"version":1,"hopsPerSecond":50,"duration":6,"sourceDuration":6,)"
         R"("peak":"","rms":""})",
         6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = json::decodeDocument<WaveformCache>(c.text);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        EXPECT_EQ(decoded->fits(c.recording), c.fits);
    }
    // A length of the wrong type is a damaged cache: it is analysed afresh and rewritten.
    EXPECT_FALSE(
        json::decodeDocument<WaveformCache>(cache(R"("duration":6,"sourceDuration":"6")")));
}

// A 2 s envelope at 10 hops a second with every hop at `db`.
AudioEnvelope flat(double db, double seconds = 2) {
    const auto n = static_cast<size_t>(seconds * 10);
    return AudioEnvelope(10, seconds, std::vector<float>(n, static_cast<float>(db)),
                         std::vector<float>(n, static_cast<float>(db - 6)));
}

VoiceoverSegment narration(double start, double end, std::optional<std::string> file,
                           double originalVolume, double volume = 1) {
    VoiceoverSegment s;
    s.id = Uuid::random();
    s.start = start;
    s.end = end;
    s.file = std::move(file);
    s.originalVolume = originalVolume;
    s.volume = volume;
    return s;
}

TEST(AudioEnvelopeVoiceovers, NarrationReplacesTheRecordingWhereItPlays) {
    const AudioEnvelope recording = flat(-20);
    EXPECT_EQ(recording.withVoiceovers({}, {}), recording);

    // A mute section without a file lowers the recording by its original volume (0.1: -20 dB);
    // one at 0 silences it to the floor.
    const AudioEnvelope lowered = recording.withVoiceovers(
        {narration(0, 0.5, std::nullopt, 0.1), narration(0.3, 1.0, std::nullopt, 0)}, {});
    EXPECT_FLOAT_EQ(lowered.peakDB[0], -40);
    EXPECT_FLOAT_EQ(lowered.rmsDB[0], -46);
    EXPECT_FLOAT_EQ(lowered.peakDB[4], -100);  // the stronger lowering wins
    EXPECT_FLOAT_EQ(lowered.peakDB[9], -100);
    EXPECT_FLOAT_EQ(lowered.peakDB[10], -20);

    // A take with its envelope: its level (scaled by the volume) where it plays; past its
    // end the (silenced) recording stays.
    const std::map<std::string, AudioEnvelope> takes{{"voiceover/take-A.m4a", flat(-30, 0.5)}};
    const AudioEnvelope voiced =
        recording.withVoiceovers({narration(1.0, 2.0, "voiceover/take-A.m4a", 0, 2)}, takes);
    EXPECT_NEAR(voiced.peakDB[12], -30 + 20 * std::log10(2.0), 1e-4);
    EXPECT_FLOAT_EQ(voiced.peakDB[17], -100);
    EXPECT_FLOAT_EQ(voiced.peakDB[5], -20);

    // A take whose envelope is not loaded counts as loud over its whole span.
    const AudioEnvelope unheard =
        recording.withVoiceovers({narration(1.0, 2.0, "voiceover/take-B.m4a", 0)}, takes);
    EXPECT_FLOAT_EQ(unheard.peakDB[15], 0);
    EXPECT_FLOAT_EQ(unheard.rmsDB[15], 0);
}

TEST(AudioEnvelopeVoiceovers, LoweringLevelsAndThePlaceInTheTake) {
    const AudioEnvelope recording = flat(-20);
    // 0.25 lowers by 12.04 dB; overlapping sections lower by the stronger one only; 1.0
    // leaves the recording as it is.
    const AudioEnvelope lowered = recording.withVoiceovers(
        {narration(0, 0.5, std::nullopt, 0.25), narration(0.5, 1.0, std::nullopt, 0.5),
         narration(0.7, 1.0, std::nullopt, 0.25), narration(1.0, 1.5, std::nullopt, 1.0)},
        {});
    EXPECT_NEAR(lowered.peakDB[2], -20 - 12.0412, 1e-3);
    EXPECT_NEAR(lowered.peakDB[5], -20 + 20 * std::log10(0.5), 1e-4);
    EXPECT_NEAR(lowered.peakDB[8], -20 - 12.0412, 1e-3);
    EXPECT_FLOAT_EQ(lowered.peakDB[12], -20);

    // A take placed with fileOffset 2.4 reads its envelope at 2.4 s + (hop centre − start).
    AudioEnvelope take = flat(-60, 4);
    take.peakDB[29] = -3;  // 2.9 … 3.0 s of the file
    const std::map<std::string, AudioEnvelope> takes{{"voiceover/take-A.m4a", take}};
    VoiceoverSegment placed = narration(0, 1.0, "voiceover/take-A.m4a", 0);
    placed.fileOffset = 2.4;
    const AudioEnvelope voiced = recording.withVoiceovers({placed}, takes);
    EXPECT_FLOAT_EQ(voiced.peakDB[5], -3);  // hop 0.5 … 0.6 s ↔ 2.95 s of the file
    EXPECT_FLOAT_EQ(voiced.peakDB[2], -60);
}

}  // namespace
}  // namespace vm
