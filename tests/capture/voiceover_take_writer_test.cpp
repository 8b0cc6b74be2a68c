#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture/voiceover_take_writer.h"
#include "fixtures/temp_dir.h"
#include "media/audio_reader.h"
#include "media/movie_info.h"

namespace vm {
namespace {

constexpr int64_t kStartNs = 987'654'321'000;  // an arbitrary monotonic time
constexpr int kChunk = 480;                    // 10 ms at 48 kHz

AudioChunk chunkAt(int64_t ptsNs, int frames = kChunk, float value = 0) {
    AudioChunk chunk;
    chunk.channels = 1;
    chunk.ptsNs = ptsNs;
    chunk.samples.assign(size_t(frames), value);
    return chunk;
}

int64_t ms(double milliseconds) {
    return std::llround(milliseconds * 1e6);
}

std::vector<float> decode(const std::filesystem::path& path, int64_t frames) {
    auto reader = media::AudioReader::open(path, {48000, 1});
    EXPECT_TRUE(reader) << reader.error().message;
    std::vector<float> samples(size_t(frames), 0.0f);
    if (reader) {
        auto read = reader->read(0, frames, samples.data());
        EXPECT_TRUE(read);
    }
    return samples;
}

int64_t loudestFrame(const std::vector<float>& samples, int64_t from, int64_t to) {
    int64_t best = from;
    for (int64_t i = from; i < to && i < int64_t(samples.size()); ++i) {
        if (std::fabs(samples[size_t(i)]) > std::fabs(samples[size_t(best)]))
            best = i;
    }
    return best;
}

// Chunks of 10 ms from kStartNs, each at its own time, with single-sample clicks at the
// given frames of the stream; a hole of `holeMs` after `holeAfterChunks` chunks.
void writeStream(VoiceoverTakeWriter& writer, int chunks, std::vector<int64_t> clicks,
                 int holeAfterChunks = -1, double holeMs = 0) {
    int64_t frame = 0;
    int64_t holeNs = 0;
    for (int c = 0; c < chunks; ++c) {
        if (c == holeAfterChunks)
            holeNs = ms(holeMs);
        AudioChunk chunk = chunkAt(kStartNs + frame * 1'000'000'000 / 48000 + holeNs);
        for (int64_t click : clicks) {
            if (click >= frame && click < frame + kChunk)
                chunk.samples[size_t(click - frame)] = 0.9f;
        }
        ASSERT_TRUE(writer.append(chunk));
        frame += kChunk;
    }
}

TEST(VoiceoverTakeWriter, WritesAacMonoAt48kHzWithSoundAtItsTimeAfterTheFirstSample) {
    testing::TempDir dir;
    // Room for every chunk: they come far faster than a microphone gives them.
    auto writer = VoiceoverTakeWriter::create(dir / "take.m4a", 1000);
    ASSERT_TRUE(writer) << writer.error().message;
    // A click 1.000 s after the first sample; then, after a 0.5 s hole in the stream,
    // one at 2.000 s of stream frames, which is 2.5 s of time.
    writeStream(**writer, 300, {48000, 96000}, 150, 500);
    EXPECT_EQ((*writer)->firstPTS(), kStartNs);
    EXPECT_EQ((*writer)->droppedBuffers(), 0);
    EXPECT_EQ((*writer)->filledGaps(), 1);
    EXPECT_NEAR((*writer)->filledSeconds(), 0.5, 1e-9);
    EXPECT_NEAR((*writer)->writtenSeconds(), 3.5, 1e-9);
    ASSERT_TRUE((*writer)->finish());

    auto info = media::probeMovie(dir / "take.m4a");
    ASSERT_TRUE(info) << info.error().message;
    ASSERT_EQ(info->tracks.size(), 1u);
    EXPECT_EQ(info->tracks[0].kind, media::TrackKind::audio);
    EXPECT_EQ(info->tracks[0].codec, "aac");
    EXPECT_EQ(info->tracks[0].sampleRate, 48000);
    EXPECT_EQ(info->tracks[0].channels, 1);
    ASSERT_TRUE(info->duration);
    EXPECT_NEAR(*info->duration, 3.5, 0.03);

    auto samples = decode(dir / "take.m4a", 48000 * 4);
    EXPECT_NEAR(double(loudestFrame(samples, 0, 72000)), 48000, 48) << "1.000 s ± 1 ms";
    EXPECT_NEAR(double(loudestFrame(samples, 72000, 192000)), 120000, 48) << "2.500 s ± 1 ms";
}

// The hole's length decides whether silence goes in, and how much.
TEST(VoiceoverTakeWriter, FillsHolesLongerThan5msAndUpTo10s) {
    struct Case {
        double holeMs;
        int64_t filledFrames;
        int64_t filledGaps;
        double unfilledSeconds;
    };
    const Case cases[] = {
        {5.0, 0, 0, 0},           // within the stream's jitter
        {5.1, 245, 1, 0},         // 244.8 frames, rounded
        {200, 9600, 1, 0},        //
        {10'000, 480'000, 1, 0},  // exactly 10 s: 20 pieces of half a second
        {10'001, 0, 0, 10.001},   // left open, and the next chunk starts the timeline anew
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holeMs);
        testing::TempDir dir;
        auto writer = VoiceoverTakeWriter::create(dir / "take.m4a");
        ASSERT_TRUE(writer);
        VoiceoverTakeWriter& w = **writer;
        ASSERT_TRUE(w.append(chunkAt(kStartNs)));
        ASSERT_TRUE(w.append(chunkAt(kStartNs + ms(10 + c.holeMs))));
        EXPECT_EQ(std::llround(w.filledSeconds() * 48000), c.filledFrames);
        EXPECT_EQ(w.filledGaps(), c.filledGaps);
        EXPECT_NEAR(w.unfilledSeconds(), c.unfilledSeconds, 1e-9);
        EXPECT_EQ(w.writtenFrames(), 2 * kChunk + c.filledFrames);
        // The chunk after lands where it is expected: nothing more to fill.
        double next = c.unfilledSeconds > 0 ? 10 + c.holeMs + 10 : 20 + c.holeMs;
        ASSERT_TRUE(w.append(chunkAt(kStartNs + ms(next))));
        EXPECT_EQ(std::llround(w.filledSeconds() * 48000), c.filledFrames);
        EXPECT_EQ(w.droppedBuffers(), 0);
    }
}

TEST(VoiceoverTakeWriter, OverlapsAreWrittenAsTheyComeAndSmallLatenessAddsUp) {
    testing::TempDir dir;
    auto writer = VoiceoverTakeWriter::create(dir / "take.m4a");
    ASSERT_TRUE(writer);
    VoiceoverTakeWriter& w = **writer;
    ASSERT_TRUE(w.append(chunkAt(kStartNs)));
    ASSERT_TRUE(w.append(chunkAt(kStartNs + ms(5))));  // 5 ms early
    EXPECT_EQ(w.writtenFrames(), 2 * kChunk);
    // The expected time moved on from 10 ms to 20 ms, not from the early chunk's 15 ms.
    ASSERT_TRUE(w.append(chunkAt(kStartNs + ms(26))));
    EXPECT_EQ(w.filledGaps(), 1);
    EXPECT_EQ(std::llround(w.filledSeconds() * 48000), 288);

    // Chunks 0.1 ms late each: nothing is filled until the lateness passes 5 ms.
    testing::TempDir other;
    auto drifting = VoiceoverTakeWriter::create(other / "take.m4a");
    ASSERT_TRUE(drifting);
    int firstFill = -1;
    for (int i = 0; i < 60 && firstFill < 0; ++i) {
        ASSERT_TRUE((*drifting)->append(chunkAt(kStartNs + ms(i * 10.1))));
        if ((*drifting)->filledGaps() > 0)
            firstFill = i;
    }
    EXPECT_EQ(firstFill, 51);
}

TEST(VoiceoverTakeWriter, AFileWithoutSoundIsNotFinishedAndDiscardDeletesIt) {
    testing::TempDir dir;
    auto writer = VoiceoverTakeWriter::create(dir / "take.m4a");
    ASSERT_TRUE(writer);
    EXPECT_FALSE((*writer)->finish());
    EXPECT_FALSE((*writer)->append(chunkAt(kStartNs))) << "no longer writing";
    (*writer)->discard();
    EXPECT_FALSE(std::filesystem::exists(dir / "take.m4a"));

    auto written = VoiceoverTakeWriter::create(dir / "other.m4a");
    ASSERT_TRUE(written);
    ASSERT_TRUE((*written)->append(chunkAt(kStartNs)));
    written->reset();  // neither finished nor discarded
    EXPECT_FALSE(std::filesystem::exists(dir / "other.m4a"));
}

TEST(VoiceoverTakeWriter, PeakIsTheLargestFiniteMagnitudeUpTo1) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> samples;
        float peak;
    };
    const Case cases[] = {
        {{}, 0},
        {{nan, nan}, 0},
        {{0.1f, -0.5f, 0.25f}, 0.5f},
        {{inf, -2.0f, 0.3f}, 1.0f},
    };
    for (const Case& c : cases) {
        AudioChunk chunk;
        chunk.channels = 1;
        chunk.samples = c.samples;
        EXPECT_FLOAT_EQ(VoiceoverTakeWriter::peakLevel(chunk), c.peak);
    }
}

}  // namespace
}  // namespace vm
