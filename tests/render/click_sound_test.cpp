#include "render/click_sound.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

#include "base/file_io.h"
#include "fixtures/temp_dir.h"
#include "media/audio_reader.h"
#include "media/movie_info.h"

namespace vm {
namespace {

// Points the application's data folder at a fresh temporary folder for one test.
class ClickSoundTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("XDG_DATA_HOME", dir_.path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }

    static std::vector<int16_t> samplesOf(const std::string& wav) {
        std::vector<int16_t> samples((wav.size() - 44) / 2);
        std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
        return samples;
    }
    static uint32_t u32At(const std::string& bytes, size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
        }
        return v;
    }

    testing::TempDir dir_;
};

TEST_F(ClickSoundTest, WritesTheCanonicalFileOnce) {
    auto url = ClickSoundLibrary::url();
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, dir_ / "Vellomark" / "click-tick-v2.wav");
    auto bytes = readFile(*url);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 5804u);
    struct Field {
        size_t offset;
        uint32_t value;
        int size;
    };
    const Field fields[] = {{4, 5796, 4},   {16, 16, 4}, {20, 1, 2},  {22, 1, 2},   {24, 48000, 4},
                            {28, 96000, 4}, {32, 2, 2},  {34, 16, 2}, {40, 5760, 4}};
    for (const auto& f : fields) {
        SCOPED_TRACE(f.offset);
        uint32_t value = u32At(*bytes, f.offset);
        EXPECT_EQ(f.size == 2 ? (value & 0xFFFF) : value, f.value);
    }
    EXPECT_EQ(bytes->substr(0, 4), "RIFF");
    EXPECT_EQ(bytes->substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes->substr(36, 4), "data");
}

TEST_F(ClickSoundTest, EverySynthesisIsByteIdentical) {
    auto first = ClickSoundLibrary::url();
    ASSERT_TRUE(first);
    auto firstBytes = readFile(*first);
    std::filesystem::remove(*first);
    auto second = ClickSoundLibrary::url();
    ASSERT_TRUE(second);
    EXPECT_EQ(readFile(*second).value(), firstBytes.value());
}

TEST_F(ClickSoundTest, SamplesFollowTheEnvelopeAndTheNoiseBurst) {
    auto url = ClickSoundLibrary::url();
    ASSERT_TRUE(url);
    auto samples = samplesOf(readFile(*url).value());
    ASSERT_EQ(samples.size(), 2880u);
    EXPECT_EQ(samples[0], 0) << "attack starts from silence";
    // From sample 144 on only the two tones sound: the formula without noise matches exactly.
    const double twoPi = 2 * std::numbers::pi;
    auto tonesOnly = [&](int i) {
        double t = i / 48000.0;
        double s = 0.8 * std::sin(twoPi * 1750 * t) * std::exp(-t / 0.008) +
                   0.5 * std::sin(twoPi * 820 * t) * std::exp(-t / 0.016);
        if (double r = 0.06 - t; r < 0.012) {
            s *= r / 0.012;
        }
        s *= 0.55;
        return static_cast<int16_t>(std::max(s, -1.0) * 32767);
    };
    int differing = 0;
    for (int i = 48; i < 144; ++i) {
        differing += samples[i] != tonesOnly(i);
    }
    EXPECT_GT(differing, 80) << "the first 3 ms carry noise";
    for (int i = 144; i < 2880; ++i) {
        ASSERT_EQ(samples[i], tonesOnly(i)) << "sample " << i;
    }
    // The release ramp closes the sound: the last samples are all but silent.
    for (int i = 2870; i < 2880; ++i) {
        EXPECT_LE(std::abs(samples[i]), 40) << "sample " << i;
    }
}

TEST_F(ClickSoundTest, AnExistingFileIsReturnedUnchanged) {
    std::filesystem::create_directories(dir_ / "Vellomark");
    ASSERT_TRUE(writeFileAtomically(dir_ / "Vellomark" / "click-tick-v2.wav", "foreign"));
    auto url = ClickSoundLibrary::url();
    ASSERT_TRUE(url);
    EXPECT_EQ(readFile(*url).value(), "foreign");
}

TEST_F(ClickSoundTest, APlainFileInTheWayMeansNoSound) {
    std::ofstream(dir_ / "Vellomark") << "in the way";
    EXPECT_FALSE(ClickSoundLibrary::url());
}

TEST_F(ClickSoundTest, TheFileOpensAsAMovieOfSixtyMilliseconds) {
    auto url = ClickSoundLibrary::url();
    ASSERT_TRUE(url);
    auto info = media::probeMovie(*url);
    ASSERT_TRUE(info) << info.error().message;
    ASSERT_NE(info->firstTrack(media::TrackKind::audio), nullptr);
    EXPECT_NEAR(info->duration.value_or(0), 0.06, 1e-3);
    auto reader = media::AudioReader::open(*url, {48000, 1});
    ASSERT_TRUE(reader);
    std::vector<float> pcm(2880);
    ASSERT_TRUE(reader->read(0, 2880, pcm.data()));
    auto samples = samplesOf(readFile(*url).value());
    for (int i = 0; i < 2880; i += 97) {
        EXPECT_NEAR(pcm[i], samples[i] / 32768.0, 1e-4) << i;
    }
}

}  // namespace
}  // namespace vm
