#include "services/thumbnail_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <fstream>

#include "fixtures/image_frame_code.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "support/special_files.h"

namespace vm {
namespace {

using testing::RecordingSpec;

class ThumbnailStoreTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "thumbnail_store_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            new QCoreApplication(argc, argv);
        }
    }

    // Asks until the store holds the folder's result, running the main loop meanwhile.
    static ThumbnailStore::Item waitFor(ThumbnailStore& store, const RecordingSession& session) {
        const QByteArray key = ThumbnailStore::keyOf(session);
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!store.items().contains(key) && std::chrono::steady_clock::now() < giveUp) {
            store.item(session);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return store.item(session);
    }

    static RecordingSpec spec(int width, int height, double duration) {
        RecordingSpec s;
        s.capture.width = width;
        s.capture.height = height;
        s.capture.duration = duration;
        s.capture.audio.clear();
        s.pointerSamplesPerSecond = 0;
        return s;
    }

    testing::TempDir dir_;
};

TEST_F(ThumbnailStoreTest, PicturesShortRecordingsInTheirMiddleAndLongOnesAtOneSecond) {
    struct Case {
        const char* name;
        double movieDuration;
        std::optional<double> loggedDuration;  // replaces the log's duration
        uint32_t frame;                        // 30 frames per second
    };
    const Case cases[] = {
        {"1.2 s at 0.6 s", 1.2, std::nullopt, 18},
        {"10 s at 1 s", 10, std::nullopt, 30},
        {"logged duration 0 at 0 s", 2, 0.0, 0},
    };
    ThumbnailStore store;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSession session{dir_ / c.name};
        RecordingSpec s = spec(640, 360, c.movieDuration);
        ASSERT_TRUE(testing::makeRecordingFolder(session.folderURL, s));
        if (c.loggedDuration) {
            EventsFile events = testing::eventsFor(s);
            events.meta.duration = *c.loggedDuration;
            ASSERT_TRUE(events.save(session.folderURL / "events.json"));
        }
        auto item = waitFor(store, session);
        ASSERT_TRUE(item.image);
        EXPECT_EQ(item.image->size(), QSize(640, 360));
        EXPECT_EQ(testing::frameCodeOf(*item.image), c.frame);
        EXPECT_EQ(item.duration, c.loggedDuration.value_or(c.movieDuration));
        EXPECT_EQ(item.pixelSize, QSizeF(640, 360));
    }
}

// The card shows the length the editor opens the recording with: a log claiming more than
// its movie holds (a damaged or hostile one) is bounded by the movie, as the editor bounds
// it, while a log a frame or two longer, or shorter, is believed.
TEST_F(ThumbnailStoreTest, TheDurationIsTheOneTheEditorOpensTheRecordingWith) {
    struct Case {
        const char* name;
        double loggedDuration;  // beside a 2 s movie
        double shown;
        uint32_t frame;  // 30 frames per second
    };
    const Case cases[] = {
        {"ten million seconds", 1e7, 2, 30},
        {"a little longer than the movie", 2.2, 2.2, 30},
        {"shorter than the movie", 1.5, 1.5, 22},
    };
    ThumbnailStore store;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSession session{dir_ / c.name};
        RecordingSpec s = spec(320, 240, 2);
        ASSERT_TRUE(testing::makeRecordingFolder(session.folderURL, s));
        EventsFile events = testing::eventsFor(s);
        events.meta.duration = c.loggedDuration;
        ASSERT_TRUE(events.save(session.folderURL / "events.json"));
        auto item = waitFor(store, session);
        EXPECT_EQ(item.duration, c.shown);
        EXPECT_EQ(item.duration, EventsFile::durationWithin(c.loggedDuration, 2.0));
        ASSERT_TRUE(item.image);
        EXPECT_EQ(testing::frameCodeOf(*item.image), c.frame);
    }
}

TEST_F(ThumbnailStoreTest, StillsFitWithin720By480) {
    struct Case {
        int width, height;
        double rotation;
        QSize expected;
    };
    const Case cases[] = {
        {1280, 720, 0, {720, 405}},
        {1080, 1920, 0, {270, 480}},
        {640, 360, 0, {640, 360}},
        {1920, 1080, 90, {270, 480}},
    };
    ThumbnailStore store;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width * 10000 + c.height + c.rotation);
        RecordingSession session{dir_ / std::to_string(c.width + c.height + c.rotation)};
        RecordingSpec s = spec(c.width, c.height, 0.2);
        s.capture.rotationDegrees = c.rotation;
        ASSERT_TRUE(testing::makeRecordingFolder(session.folderURL, s));
        auto item = waitFor(store, session);
        ASSERT_TRUE(item.image);
        EXPECT_EQ(item.image->size(), c.expected);
    }
}

TEST_F(ThumbnailStoreTest, OneComputationPerFolderAndResultsKeptForGood) {
    ThumbnailStore store;
    RecordingSession session{dir_ / "rec"};
    ASSERT_TRUE(testing::makeRecordingFolder(session.folderURL, spec(320, 240, 1)));
    auto first = store.item(session);
    EXPECT_FALSE(first.image || first.duration || first.pixelSize);
    EXPECT_EQ(store.inFlight().size(), 1);
    store.item(session);
    store.item(session);
    EXPECT_EQ(store.inFlight().size(), 1);
    int changes = 0;
    QObject::connect(&store, &ThumbnailStore::itemChanged, [&changes] { ++changes; });
    auto item = waitFor(store, session);
    EXPECT_TRUE(item.image);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1) << "one computation, one result";
    EXPECT_TRUE(store.inFlight().isEmpty());
}

TEST_F(ThumbnailStoreTest, FailuresAreSilentAndStored) {
    ThumbnailStore store;
    // Damaged log, fine movie: picture at 1 s, no duration or size.
    RecordingSession damagedLog{dir_ / "damaged-log"};
    ASSERT_TRUE(testing::makeRecordingFolder(damagedLog.folderURL, spec(320, 240, 3)));
    std::ofstream(damagedLog.folderURL / "events.json") << "{\"meta\": 5";
    auto item = waitFor(store, damagedLog);
    ASSERT_TRUE(item.image);
    EXPECT_EQ(testing::frameCodeOf(*item.image), 30u);
    EXPECT_FALSE(item.duration || item.pixelSize);

    // Other members broken, meta fine: the meta is still read.
    RecordingSession brokenSamples{dir_ / "broken-samples"};
    RecordingSpec s = spec(320, 240, 1);
    ASSERT_TRUE(testing::makeRecordingFolder(brokenSamples.folderURL, s));
    std::string json = testing::eventsFor(s).toJson();
    json.insert(json.size() - 1, ",\"clicks\":\"nonsense\"");
    json.replace(json.find("\"clicks\":[]"), 11, "\"x\":[]");
    std::ofstream(brokenSamples.folderURL / "events.json") << json;
    item = waitFor(store, brokenSamples);
    EXPECT_EQ(item.duration, 1.0);

    // Meta fine, the rest cut short (a disk that filled up): the card reads only the meta,
    // so it still shows the duration and the size.
    RecordingSession cutShort{dir_ / "cut-short"};
    ASSERT_TRUE(testing::makeRecordingFolder(cutShort.folderURL, spec(320, 240, 2)));
    json = testing::eventsFor(spec(320, 240, 2)).toJson();
    std::ofstream(cutShort.folderURL / "events.json")
        << json.substr(0, json.find("\"samples\"") + 12);
    item = waitFor(store, cutShort);
    EXPECT_EQ(item.duration, 2.0);
    EXPECT_EQ(item.pixelSize, QSizeF(320, 240));

    // Unreadable movie: no picture, and that stays so for the life of the store.
    RecordingSession badMovie{dir_ / "bad-movie"};
    ASSERT_TRUE(testing::makeRecordingFolder(badMovie.folderURL, spec(320, 240, 1)));
    std::ofstream(badMovie.folderURL / "capture.mov") << "not a movie";
    item = waitFor(store, badMovie);
    EXPECT_FALSE(item.image);
    EXPECT_EQ(item.duration, 1.0);
    ASSERT_TRUE(testing::makeRecordingFolder(badMovie.folderURL, spec(320, 240, 1)));
    EXPECT_FALSE(store.item(badMovie).image);
    EXPECT_TRUE(store.inFlight().isEmpty());
}

TEST_F(ThumbnailStoreTest, SpecialFilesInTheFolderGiveAnEmptyPartAtOnce) {
    using namespace std::chrono_literals;
    ThumbnailStore store;
    const auto cases = testing::specialFileCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        for (const char* name : {RecordingSession::kEventsFile, RecordingSession::kCaptureMovie}) {
            SCOPED_TRACE(name);
            RecordingSession session{dir_ / (std::to_string(i) + " " + name)};
            ASSERT_TRUE(testing::makeRecordingFolder(session.folderURL, spec(320, 240, 2)));
            const auto special = session.folderURL / name;
            ASSERT_TRUE(testing::makeSpecialFile(special, cases[i].kind));
            testing::StuckReaderRelease release(10s, {special});
            const auto item = waitFor(store, session);
            EXPECT_FALSE(release.fired());
            const bool log = name == std::string(RecordingSession::kEventsFile);
            EXPECT_EQ(item.image.has_value(), log);
            EXPECT_EQ(item.duration, log ? std::nullopt : std::optional(2.0));
        }
    }
}

TEST_F(ThumbnailStoreTest, FoldersWhoseNamesDifferOnlyInBytesThatAreNoUtf8KeepTheirOwnResults) {
    // "\xFF" is no UTF-8, and text made of its bytes spells it U+FFFD, the other name.
    RecordingSession raw{dir_ / "2025-03-09 14.05.07 \xFF"};
    RecordingSession spelled{dir_ / "2025-03-09 14.05.07 \uFFFD"};
    ASSERT_TRUE(testing::makeRecordingFolder(raw.folderURL, spec(320, 240, 2)));
    ASSERT_TRUE(testing::makeRecordingFolder(spelled.folderURL, spec(640, 360, 3)));
    ThumbnailStore store;
    EXPECT_EQ(waitFor(store, raw).duration, 2.0);
    const auto item = waitFor(store, spelled);
    EXPECT_EQ(item.duration, 3.0);
    EXPECT_EQ(item.pixelSize, QSizeF(640, 360));
    EXPECT_EQ(store.items().size(), 2);
}

}  // namespace
}  // namespace vm
