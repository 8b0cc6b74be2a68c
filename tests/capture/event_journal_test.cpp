#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "capture/capture_writer.h"
#include "capture/event_journal.h"
#include "capture/recording_recovery.h"
#include "fixtures/movie_fragments.h"
#include "fixtures/temp_dir.h"
#include "media/video_decoder.h"
#include "models/recording_session.h"
#include "platform/audio/audio_source.h"
#include "platform/x11/screen_grabber.h"

namespace vm {
namespace {

MouseTracker::Increment someEvents() {
    MouseTracker::Increment in;
    in.samples = {{10.25, 1, 2}, {10.5, 3.5, 4}};
    in.clicks = {{10.4, 5, 6}};
    in.keys = {{10.45, "⇧⌘A"}, {10.46, "space"}};
    in.firstShape = 0;
    in.shapes = {CursorImage{2, 1, 1, 0, {0xFF000000u, 0xFFFFFFFFu}}};
    in.cursorTrack = {{10.3, 0}};
    return in;
}

TEST(EventJournal, ReadsBackWhatWasAppendedAndDropsALineCutOff) {
    testing::TempDir dir;
    auto journal = EventJournal::create(dir.path(), {640, 480, 2});
    ASSERT_TRUE(journal) << journal.error().message;
    (*journal)->append(std::nullopt, someEvents());
    (*journal)->append(10.125, {});
    EXPECT_TRUE(EventJournal::inUse(dir / EventJournal::kFileName));
    {
        std::ofstream torn(dir / EventJournal::kFileName, std::ios::app);
        torn << "s 11 7";
    }
    auto read = EventJournal::read(dir / EventJournal::kFileName);
    ASSERT_TRUE(read) << read.error().message;
    auto in = someEvents();
    EXPECT_EQ(read->meta.pixelWidth, 640);
    EXPECT_EQ(read->meta.scale, 2);
    EXPECT_EQ(read->zero, 10.125);
    EXPECT_EQ(read->samples, in.samples) << "the cut-off sample is not read";
    EXPECT_EQ(read->clicks, in.clicks);
    EXPECT_EQ(read->keys, in.keys);
    EXPECT_EQ(read->shapes, in.shapes);
    EXPECT_EQ(read->cursorTrack, in.cursorTrack);

    journal->reset();
    EXPECT_FALSE(EventJournal::inUse(dir / EventJournal::kFileName)) << "the lock goes with it";
}

// A folder that cannot be recovered (its movie unplayable, or never made: the crash came
// between the journal and the movie) is reported once and renamed with all it holds, so the
// next start neither tries it again nor reports it again; a second one from the same second
// takes the next free name.
TEST(RecordingRecovery, LeavesLiveRecordingsAloneAndSetsUnplayableOnesAsideOnce) {
    testing::TempDir dir;
    auto live = dir / "2025-01-01 10.00.00";
    auto broken = dir / "2025-01-01 11.00.00";
    auto saved = dir / "2025-01-01 12.00.00";
    auto early = dir / "2025-01-01 13.00.00";
    std::filesystem::create_directories(dir / "2025-01-01 11.00.00 (not recovered)");
    for (const auto& folder : {live, broken, saved}) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / RecordingSession::kCaptureMovie) << "not a movie";
    }
    std::filesystem::create_directories(early);
    ASSERT_TRUE(EventJournal::create(early, {640, 480, 1}));
    auto running = EventJournal::create(live, {640, 480, 1});
    ASSERT_TRUE(running);
    (*running)->append(1.0, someEvents());
    {
        auto crashed = EventJournal::create(broken, {640, 480, 1});
        ASSERT_TRUE(crashed);
        (*crashed)->append(1.0, someEvents());
        auto stale = EventJournal::create(saved, {640, 480, 1});
        ASSERT_TRUE(stale);
    }
    std::ofstream(saved / RecordingSession::kEventsFile) << "{}";

    std::vector<std::string> lines;
    auto report = recoverInterruptedRecordings(
        dir.path(), [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_TRUE(report.recovered.empty());
    const auto aside = dir / "2025-01-01 11.00.00 (not recovered 2)";
    const auto earlyAside = dir / "2025-01-01 13.00.00 (not recovered)";
    std::sort(report.setAside.begin(), report.setAside.end());
    EXPECT_EQ(report.setAside, (std::vector{aside, earlyAside}));
    ASSERT_EQ(lines.size(), 2u);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines[0].rfind("recording not recovered — 2025-01-01 11.00.00: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("\"2025-01-01 11.00.00 (not recovered 2)\""), std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("recording not recovered — 2025-01-01 13.00.00: the recording "
                             "ended before its movie was made",
                             0),
              0u)
        << lines[1];
    EXPECT_TRUE(std::filesystem::exists(earlyAside / EventJournal::kFileName));
    EXPECT_TRUE(std::filesystem::exists(live / EventJournal::kFileName)) << "still recording";
    EXPECT_FALSE(std::filesystem::exists(broken));
    EXPECT_TRUE(std::filesystem::exists(aside / EventJournal::kFileName)) << "kept as it was";
    EXPECT_TRUE(std::filesystem::exists(aside / RecordingSession::kCaptureMovie));
    EXPECT_FALSE(std::filesystem::exists(aside / RecordingSession::kEventsFile));
    EXPECT_FALSE(std::filesystem::exists(saved / EventJournal::kFileName)) << "a stale journal";
    EXPECT_TRUE(RecordingSession::loadAll(dir.path()).size() == 1u) << "only the saved one lists";

    lines.clear();
    report = recoverInterruptedRecordings(dir.path(),
                                          [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_TRUE(report.recovered.empty());
    EXPECT_TRUE(report.setAside.empty());
    EXPECT_TRUE(lines.empty()) << "never tried again: " << lines[0];
    EXPECT_TRUE(std::filesystem::exists(aside / RecordingSession::kCaptureMovie));
}

// A process that dies while a fragment reaches the disk leaves that fragment's header whole
// and its pictures cut short: the header promises a picture the file does not hold. The
// recovery's reading keeps a movie only when a picture of it decodes, so such a movie cut in
// its first fragment keeps nothing, and one cut after a whole fragment keeps that fragment.
TEST(RecordingRecovery, AMovieCutInsideItsFirstPicturesKeepsNothing) {
    testing::TempDir dir;
    CaptureMovieSettings settings{dir / "whole.mov", {320, 240}, 60, 2'000'000, 2.0, 1};
    auto writer = makeMovieFileWriter(settings);
    ASSERT_TRUE(writer) << writer.error().message;
    for (int n = 0; n < 240; ++n) {
        ScreenFrame frame{320, 240, std::vector<uint8_t>(320 * 240 * 4, uint8_t(n * 7)), 0};
        for (size_t i = 0; i < frame.bgra.size(); i += 97)
            frame.bgra[i] = uint8_t(i * size_t(n));
        ASSERT_TRUE((*writer)->writeVideo(frame, n / 60.0));
        AudioChunk chunk;
        chunk.samples.assign(size_t(800 * AudioChunk::kChannels), 0.1f);
        ASSERT_TRUE((*writer)->writeAudio(0, chunk, n / 60.0));
    }
    ASSERT_TRUE((*writer)->finish());
    auto fragments = testing::readMovieFragments(settings.path);
    ASSERT_TRUE(fragments) << fragments.error().message;
    ASSERT_GE(fragments->size(), 2u);
    std::ifstream in(settings.path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto cut = [&](uint64_t size) {
        std::ofstream(dir / "cut.mov", std::ios::binary).write(bytes.data(), std::streamsize(size));
        return dir / "cut.mov";
    };
    EXPECT_FALSE(playablePart(cut(fragments->front().media + 24)))
        << "cut inside its first pictures";
    EXPECT_FALSE(playablePart(cut(fragments->front().offset))) << "its header alone";
    auto kept = playablePart(cut((*fragments)[1].offset));
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_GT(*kept, 0);
    auto video = media::VideoDecoder::open(dir / "cut.mov");
    ASSERT_TRUE(video) << video.error().message;
    auto picture = video->next();
    EXPECT_TRUE(picture && *picture);
}

}  // namespace
}  // namespace vm
