#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <thread>

#include "base/base64.h"
#include "base/file_io.h"
#include "fixtures/foreign_movies.h"
#include "fixtures/small_disk.h"
#include "fixtures/temp_dir.h"
#include "fixtures/test_movie.h"
#include "media/movie_info.h"
#include "media/video_decoder.h"
#include "models/events_file.h"
#include "models/recording_session.h"

namespace vm {
namespace {

using testing::TempDir;
using testing::TestMovieSpec;

const Date kNow = Date::fromUnix(1735732800);

size_t foldersIn(const std::filesystem::path& root) {
    std::error_code ec;
    size_t n = 0;
    for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end;
         it.increment(ec)) {
        ++n;
    }
    return n;
}

TEST(MovieImportTest, MoviesBecomeRecordings) {
    struct Case {
        const char* file;
        TestMovieSpec spec;
        int64_t width, height;
        std::optional<std::string> name;
    };
    auto spec = [](auto change) {
        TestMovieSpec s;
        s.duration = 1;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"Demo take.mp4", spec([](auto& s) { s.container = media::Container::mp4; }), 320, 240,
         "Demo take"},
        {"clip.final.mov", spec([](auto&) {}), 320, 240, "clip.final"},
        {"phone.mov", spec([](auto& s) {
             s.width = 320;
             s.height = 176;
             s.rotationDegrees = 90;
         }),
         176, 320, "phone"},
        {"odd.mov", spec([](auto& s) {
             s.width = 321;
             s.height = 241;
         }),
         321, 241, "odd"},
        {"hevc.mov", spec([](auto& s) { s.codec = media::VideoCodec::hevc; }), 320, 240, "hevc"},
        {"silent.mov", spec([](auto& s) { s.audio.clear(); }), 320, 240, "silent"},
        {".mov", spec([](auto&) {}), 320, 240, ".mov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        auto source = dir / c.file;
        ASSERT_TRUE(testing::writeTestMovie(source, c.spec));
        auto before = readFile(source).value();
        auto session = RecordingSession::importVideo(source, dir / "root", kNow);
        ASSERT_TRUE(session) << session.error().message;
        EXPECT_EQ(readFile(source).value(), before) << "the chosen file stays as it was";
        EXPECT_EQ(readFile(session->folderURL / "capture.mov").value(), before);
        auto events = EventsFile::load(session->folderURL / "events.json");
        ASSERT_TRUE(events) << events.error().message;
        EXPECT_EQ(events->meta.pixelWidth, c.width);
        EXPECT_EQ(events->meta.pixelHeight, c.height);
        EXPECT_EQ(events->meta.scale, 1);
        EXPECT_NEAR(events->meta.duration, 1.0, 0.03);
        EXPECT_EQ(events->meta.createdAt, kNow);
        EXPECT_FALSE(events->meta.cameraDelay);
        EXPECT_TRUE(events->samples.empty());
        EXPECT_TRUE(events->clicks.empty());
        EXPECT_FALSE(events->cursorShapes || events->cursorTrack || events->keystrokes);
        EXPECT_EQ(session->customName(), c.name);
        EXPECT_EQ(RecordingSession::loadAll(dir / "root").size(), 1u);
    }
}

TEST(MovieImportTest, UnusableFilesFailWithTheirTextAndLeaveNoFolder) {
    TempDir dir;
    TestMovieSpec audioOnly;
    audioOnly.video = false;
    ASSERT_TRUE(testing::writeTestMovie(dir / "voice.m4a", audioOnly));
    TestMovieSpec good;
    ASSERT_TRUE(testing::writeTestMovie(dir / "truncated.mov", good));
    std::filesystem::resize_file(dir / "truncated.mov",
                                 std::filesystem::file_size(dir / "truncated.mov") / 2);
    std::ofstream(dir / "empty.mov").close();
    std::ofstream(dir / "notes.mov") << "not a movie";
    // A movie without a single frame has no track at all.
    media::MovieWriterSettings noFrames;
    noFrames.video = media::VideoTrackSettings{media::VideoCodec::h264, 64, 64};
    auto writer = media::MovieWriter::create(dir / "noframes.mov", noFrames);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->finish());
    // A still picture opens as one video track whose duration cannot be determined.
    auto png = base64::decode(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYI"
        "I=");
    ASSERT_TRUE(png);
    ASSERT_TRUE(writeFileAtomically(dir / "still.mov", std::string(png->begin(), png->end())));
    // A movie whose index comes after its frames, cut short in the index just before the
    // video's sample tables: the header states a picture size and a length, and not one
    // frame can be found.
    ASSERT_TRUE(testing::runFfmpeg(
        "-f lavfi -i testsrc2=size=320x240:rate=30:duration=4 -f lavfi -i sine=duration=4 "
        "-c:v libx264 -c:a aac '" +
        (dir / "whole.mp4").string() + "'"));
    auto whole = readFile(dir / "whole.mp4");
    ASSERT_TRUE(whole);
    const size_t index = whole->find("moov");
    const size_t tables = whole->find("stts", index);
    ASSERT_NE(tables, std::string::npos);
    ASSERT_TRUE(writeFileAtomically(dir / "index-cut-off.mp4", whole->substr(0, tables - 4)));

    struct Case {
        const char* file;
        std::optional<std::string> text;  // the exact description, for the import's own errors
    };
    const Case cases[] = {
        {"voice.m4a", "That file doesn’t contain a video track."},
        {"noframes.mov", "That file doesn’t contain a video track."},
        {"still.mov", "That video couldn’t be read — its dimensions or duration are unavailable."},
        {"index-cut-off.mp4",
         "That video couldn’t be read — its dimensions or duration are unavailable."},
        {"truncated.mov", std::nullopt},
        {"empty.mov", std::nullopt},
        {"notes.mov", std::nullopt},
        {"missing.mov", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto session = RecordingSession::importVideo(dir / c.file, dir / "root", kNow);
        ASSERT_FALSE(session);
        if (c.text) {
            EXPECT_EQ(session.error().message, *c.text);
            EXPECT_EQ(session.error().domain, RecordingSession::kImportErrorDomain);
        } else {
            EXPECT_FALSE(session.error().message.empty());
        }
        EXPECT_EQ(foldersIn(dir / "root"), 0u);
    }
}

TEST(MovieImportTest, AHeaderSayingDurationUnknownImportsWithTheRealDuration) {
    TempDir dir;
    TestMovieSpec spec;
    spec.duration = 3;
    ASSERT_TRUE(testing::writeTestMovie(dir / "unknown.mov", spec));
    ASSERT_TRUE(testing::claimUnknownMp4Duration(dir / "unknown.mov"));
    auto session = RecordingSession::importVideo(dir / "unknown.mov", dir / "root", kNow);
    ASSERT_TRUE(session) << session.error().message;
    auto events = EventsFile::load(session->folderURL / RecordingSession::kEventsFile);
    ASSERT_TRUE(events);
    EXPECT_NEAR(events->meta.duration, 3, 0.1);
}

// The recording is as long as what plays, not as far as a packet stamped hours or days off
// stretches the movie's stated length.
TEST(MovieImportTest, AFarOffPacketDoesNotLengthenTheRecording) {
    TempDir dir;
    for (auto container : {media::Container::mov, media::Container::mp4}) {
        TestMovieSpec spec;
        spec.duration = 2;
        spec.container = container;
        spec.lastFrameAt = 3 * 3600;
        const auto movie = dir / (container == media::Container::mov ? "far.mov" : "far.mp4");
        SCOPED_TRACE(movie.filename().string());
        ASSERT_TRUE(testing::writeTestMovie(movie, spec));
        ASSERT_GT(media::probeMovie(movie)->duration.value_or(0), 3 * 3600);
        auto session = RecordingSession::importVideo(movie, dir / "root", kNow);
        ASSERT_TRUE(session) << session.error().message;
        auto events = EventsFile::load(session->folderURL / RecordingSession::kEventsFile);
        ASSERT_TRUE(events);
        EXPECT_NEAR(events->meta.duration, 2, 0.05);
    }

    // A fragment whose five frames lie 335,544 s apart and whose 0.2 s of sound is all that
    // is there: not one of its frames decodes, so it is refused rather than recorded as
    // 1,342,177 s long.
    TempDir other;
    auto fixture = RecordingSession::importVideo(
        std::filesystem::path(VELLOMARK_FIXTURE_FILES) / "late-packet-fragment.mp4", other / "root",
        kNow);
    ASSERT_FALSE(fixture);
    EXPECT_EQ(fixture.error().message,
              "That video couldn’t be read — its dimensions or duration are unavailable.");
    EXPECT_EQ(foldersIn(other / "root"), 0u);
}

// A movie whose header comes first, cut off part way (a download or a copy that stopped):
// the import says it is cut short and how much of it plays, and keeps that much, or refuses
// it when less than a second plays; never a recording of the stated length that shows
// nothing, nor one of a fraction of a second that says nothing.
TEST(MovieImportTest, AMovieCutShortSaysHowMuchOfItPlays) {
    TempDir dir;
    const auto whole = dir / "whole.mp4";
    ASSERT_TRUE(testing::writeHeaderFirstMovie(whole));
    const std::string bytes = readFile(whole).value();
    ASSERT_GT(bytes.size(), 600'000u);
    struct Case {
        const char* name;
        size_t kept;  // bytes of the movie's start
        bool imported;
        double least, most;  // what plays, in seconds
    };
    const Case cases[] = {
        {"head.mp4", 60'000, false, 0, 1},
        {"most.mp4", bytes.size() * 6 / 10, true, 3, 9},
        {"whole.mp4", bytes.size(), true, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const auto movie = dir / c.name;
        ASSERT_TRUE(writeFileAtomically(movie, bytes.substr(0, c.kept)));
        std::optional<RecordingSession::CutShort> cut;
        auto session = RecordingSession::importVideo(movie, root / "root", kNow, &cut);
        if (!c.imported) {
            ASSERT_FALSE(session);
            EXPECT_EQ(session.error().domain, RecordingSession::kImportErrorDomain);
            EXPECT_EQ(session.error().code,
                      static_cast<int>(RecordingSession::ImportError::cutShort));
            EXPECT_THAT(session.error().message,
                        ::testing::MatchesRegex("That video is cut short: only 0\\.[0-9] s of "
                                                "its 10\\.0 s can be played\\."));
            EXPECT_EQ(foldersIn(root / "root"), 0u);
            continue;
        }
        ASSERT_TRUE(session) << session.error().message;
        auto events = EventsFile::load(session->folderURL / RecordingSession::kEventsFile);
        ASSERT_TRUE(events);
        if (c.kept == bytes.size()) {
            EXPECT_FALSE(cut.has_value());
            EXPECT_NEAR(events->meta.duration, 10, 0.1);
            continue;
        }
        ASSERT_TRUE(cut.has_value());
        EXPECT_NEAR(cut->stated, 10, 0.1);
        EXPECT_GT(cut->plays, c.least);
        EXPECT_LT(cut->plays, c.most);
        EXPECT_DOUBLE_EQ(events->meta.duration, cut->plays);
        // The last frame the recording claims decodes.
        auto decoder =
            media::VideoDecoder::open(session->folderURL / RecordingSession::kCaptureMovie);
        ASSERT_TRUE(decoder);
        auto last = decoder->frameAt(cut->plays - 0.05);
        ASSERT_TRUE(last && last.value()) << (last ? "no frame" : last.error().message);
        EXPECT_GT(last.value()->pts(), cut->plays - 0.5);
    }
}

TEST(MovieImportTest, ImportOntoAFullDiskSaysSoAndLeavesNoFolder) {
    TempDir dir;
    TestMovieSpec spec;
    spec.duration = 2;
    ASSERT_TRUE(testing::writeTestMovie(dir / "big.mov", spec));
    ASSERT_GT(std::filesystem::file_size(dir / "big.mov"), 128u * 1024);
    if (!testing::mountSmallDisk(dir / "disk", 128 * 1024)) {
        GTEST_SKIP() << "this system lets the test mount no small file system";
    }
    auto session = RecordingSession::importVideo(dir / "big.mov", dir / "disk" / "root", kNow);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().message,
              "The file “big.mov” couldn’t be copied: No space left on device.");
    ASSERT_TRUE(session.error().underlying);
    EXPECT_EQ(session.error().underlying->domain, kPosixErrorDomain);
    EXPECT_EQ(session.error().underlying->code, ENOSPC);
    EXPECT_EQ(foldersIn(dir / "disk" / "root"), 0u);
}

TEST(MovieImportTest, AFailedCopyRemovesTheNewFolder) {
    TempDir dir;
    TestMovieSpec spec;
    spec.duration = 2;
    ASSERT_TRUE(testing::writeTestMovie(dir / "big.mov", spec));
    // Files may grow to 4 KiB only: the copy runs out of room as on a full disk.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small{4096, old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    auto session = RecordingSession::importVideo(dir / "big.mov", dir / "root", kNow);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(session);
    EXPECT_NE(session.error().message.find("big.mov"), std::string::npos);
    EXPECT_EQ(foldersIn(dir / "root"), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir / "big.mov"));
}

TEST(MovieImportTest, TheRecordingIsTheMovieCopiedWhenTheFileChangesMeanwhile) {
    TempDir dir;
    TestMovieSpec spec;
    spec.frameRate = 10;
    spec.duration = 15;
    ASSERT_TRUE(testing::writeTestMovie(dir / "long.mov", spec));
    spec.duration = 1.5;
    ASSERT_TRUE(testing::writeTestMovie(dir / "short.mov", spec));
    // The chosen file is replaced by one movie and then the other, over and over, while
    // it is imported (as a file synced or saved again meanwhile is).
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        for (int turn = 0; !stop; ++turn) {
            std::error_code ec;
            std::filesystem::create_hard_link(dir / (turn % 2 ? "long.mov" : "short.mov"),
                                              dir / "next.mov", ec);
            std::filesystem::rename(dir / "next.mov", dir / "chosen.mov", ec);
        }
    });
    while (!std::filesystem::exists(dir / "chosen.mov")) {
        std::this_thread::yield();
    }
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        auto session = RecordingSession::importVideo(dir / "chosen.mov", dir / "root", kNow);
        ASSERT_TRUE(session) << session.error().message;
        auto events = EventsFile::load(session->folderURL / RecordingSession::kEventsFile);
        ASSERT_TRUE(events) << events.error().message;
        auto copied = media::probeMovie(session->folderURL / RecordingSession::kCaptureMovie);
        ASSERT_TRUE(copied && copied->duration);
        EXPECT_NEAR(events->meta.duration, *copied->duration, 0.01)
            << "the event log measures the movie in the recording";
    }
    stop = true;
    swapper.join();
}

}  // namespace
}  // namespace vm
