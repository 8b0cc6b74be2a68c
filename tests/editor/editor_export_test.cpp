#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/file_io.h"
#include "editor/editor_model.h"
#include "media/movie_info.h"
#include "model_harness.h"
#include "models/activity_log.h"
#include "render/frame_composer.h"

namespace vm {
namespace {

using testing::ModelHarness;
using testing::runEventsUntil;

bool waitForExport(EditorModel& m) {
    return runEventsUntil([&] { return !m.exporter().isExporting(); }, 120);
}

// Width and height from a GIF's logical screen descriptor.
std::pair<int, int> gifSize(const std::filesystem::path& file) {
    const auto bytes = readFile(file);
    if (!bytes || bytes->size() < 10)
        return {0, 0};
    const auto u = [&](size_t i) { return static_cast<unsigned char>((*bytes)[i]); };
    return {u(6) | (u(7) << 8), u(8) | (u(9) << 8)};
}

TEST(EditorExportTest, AnMp4ExportFinishesAndIsRevealed) {
    ModelHarness h;
    const RecordingSession r = h.makeRecording("2025-03-01 10.15.00");
    ASSERT_TRUE(writeFileAtomically(r.folderURL / "name.txt", "Demo/Take\n"));
    ASSERT_TRUE(h.loadAndSettle(r));
    EditorModel& m = h.model();
    EXPECT_EQ(m.exporter().proposedExportFileName(), "Demo-Take 2025-03-01 10.15.00.mp4");
    const auto out = h.root() / "exports" / "movie.mp4";
    std::filesystem::create_directories(out.parent_path());
    m.exporter().setExportFPS(30);
    m.exporter().exportTo(out);
    EXPECT_TRUE(m.exporter().isExporting());
    ASSERT_TRUE(waitForExport(m));
    EXPECT_EQ(m.notice().statusMessage(), QString("Export finished ✓"));
    EXPECT_EQ(m.exporter().lastExportURL(), out);
    EXPECT_EQ(h.revealed, std::vector{out});
    EXPECT_EQ(m.exporter().exportProgress(), 1);
    EXPECT_EQ(m.exporter().exportStartFolder(), out.parent_path());
    const auto info = media::probeMovie(out);
    ASSERT_TRUE(info) << info.error().message;
    ASSERT_TRUE(info->duration);
    EXPECT_NEAR(*info->duration, 4, 0.1);

    Diagnostics::shared().flush();
    const std::string log = Diagnostics::recent(ActivityLog::kMaxLines);
    EXPECT_NE(
        log.find("export started — MP4 30fps hevc=false clips=1 zooms=" +
                 std::to_string(m.edits().settings().zoomSegments.size()) + " texts=0 cam=false"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("export finished ✓ movie.mp4"), std::string::npos);
}

TEST(EditorExportTest, AGifIsCappedAt900Pixels) {
    ModelHarness h;
    testing::RecordingSpec spec = ModelHarness::defaultSpec();
    spec.capture.width = 1280;
    spec.capture.height = 720;
    spec.capture.duration = 1;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("gif", spec)));
    EditorModel& m = h.model();
    m.exporter().setExportFormat(EditorExport::Format::gif);
    EXPECT_TRUE(m.exporter().proposedExportFileName().endsWith(".gif"));
    const auto out = h.root() / "movie.gif";
    m.exporter().exportTo(out);
    ASSERT_TRUE(waitForExport(m));
    EXPECT_EQ(m.notice().statusMessage(), QString("Export finished ✓"));
    const auto [width, height] = gifSize(out);
    EXPECT_EQ(std::max(width, height), 900);
    EXPECT_EQ(m.edits().settings().resolutionCap, 2560);  // the edit's own cap is untouched
}

TEST(EditorExportTest, ACancelWhileTheCompositionIsBuiltCancelsTheExport) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("cancel")));
    EditorModel& m = h.model();
    const auto fresh = h.root() / "cancelled.mp4";
    m.exporter().exportTo(fresh);
    m.exporter().cancelExport();
    ASSERT_TRUE(waitForExport(m));
    EXPECT_EQ(m.notice().statusMessage(), QString("Export cancelled."));
    EXPECT_FALSE(std::filesystem::exists(fresh));

    // Cancelled while rendering, over a file that was there before.
    const auto out = h.root() / "kept.mp4";
    ASSERT_TRUE(writeFileAtomically(out, "an earlier export"));
    m.exporter().exportTo(out);
    ASSERT_TRUE(runEventsUntil([&] { return m.exporter().exportProgress() > 0; }, 60));
    m.exporter().cancelExport();
    ASSERT_TRUE(waitForExport(m));
    EXPECT_EQ(m.notice().statusMessage(), QString("Export cancelled."));
    EXPECT_TRUE(readFile(out).value() == "an earlier export");
    EXPECT_TRUE(h.revealed.empty());
    m.exporter().cancelExport();  // the ended export's cancel reaches nothing
}

// What a quit and the model's end do: the export stops, and when the call returns its
// thread is gone, the hidden file it was writing with it; the earlier file stays.
TEST(EditorExportTest, EndingARunningExportReturnsOnceItsThreadHasEnded) {
    ModelHarness h;
    testing::RecordingSpec spec = ModelHarness::defaultSpec();
    spec.capture.width = 1280;
    spec.capture.height = 720;
    spec.capture.duration = 20;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("ended", spec)));
    EditorModel& m = h.model();
    const auto out = h.root() / "exports" / "kept.mp4";
    std::filesystem::create_directories(out.parent_path());
    ASSERT_TRUE(writeFileAtomically(out, "an earlier export"));
    m.exporter().exportTo(out);
    ASSERT_TRUE(runEventsUntil([&] { return m.exporter().exportProgress() > 0.02; }, 60));
    ASSERT_TRUE(m.exporter().isExporting()) << "the export ended before it could be stopped";
    m.exporter().endExport();
    EXPECT_TRUE(readFile(out).value() == "an earlier export");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.parent_path()),
                            std::filesystem::directory_iterator()),
              1);  // the exporter's own file is gone already
    ASSERT_TRUE(waitForExport(m));
    EXPECT_EQ(m.notice().statusMessage(), QString("Export cancelled."));
    EXPECT_TRUE(h.revealed.empty());
    m.exporter().endExport();  // nothing runs: returns at once
}

TEST(EditorExportTest, AFailedExportKeepsTheFileItWouldHaveReplaced) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("failed")));
    EditorModel& m = h.model();
    const auto out = h.root() / "exports" / "existing.mp4";
    std::filesystem::create_directories(out.parent_path());
    ASSERT_TRUE(writeFileAtomically(out, "an earlier export"));
    const Error died{"FFmpeg", -1094995529, "Invalid data found when processing input", {}};
    m.exporter().setExportFailurePlan(std::make_shared<media::CompositionVideoReader::FailurePlan>(
        std::vector<media::Ticks>{media::ticksFromSeconds(0.5), media::ticksFromSeconds(0.6),
                                  media::ticksFromSeconds(0.7), media::ticksFromSeconds(0.8),
                                  media::ticksFromSeconds(0.9)},
        died));
    ::testing::internal::CaptureStderr();
    m.exporter().exportTo(out);
    ASSERT_TRUE(waitForExport(m));
    (void)::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(m.notice().statusMessage());
    EXPECT_TRUE(m.notice().statusMessage()->startsWith("Export failed: "))
        << m.notice().statusMessage()->toStdString();
    EXPECT_TRUE(readFile(out).value() == "an earlier export");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.parent_path()),
                            std::filesystem::directory_iterator()),
              1);  // nothing left beside it
    EXPECT_FALSE(m.exporter().lastExportURL());
    Diagnostics::shared().flush();
    EXPECT_NE(
        Diagnostics::recent(ActivityLog::kMaxLines).find("export FAILED — FFmpeg -1094995529: "),
        std::string::npos);
}

// However long the recording's name, the file name the export proposes can be written:
// the movie is first written under a temporary name beside it, which must fit too.
TEST(EditorExportTest, EveryProposedNameExports) {
    ModelHarness h;
    testing::RecordingSpec spec = ModelHarness::defaultSpec();
    spec.capture.duration = 1;
    const RecordingSession r = h.makeRecording("2025-03-01 10.15.00", spec);
    ASSERT_TRUE(h.loadAndSettle(r));
    EditorModel& m = h.model();
    const auto repeated = [](std::string_view piece, int times) {
        std::string s;
        for (int i = 0; i < times; ++i)
            s += piece;
        return s;
    };
    struct Case {
        const char* name;
        std::string customName;
    };
    // The folder's name, ".mp4" and a space take 24 bytes of the 255.
    const Case cases[] = {
        {"ASCII, 240 bytes in all", std::string(216, 'a')},
        {"ASCII, 248 bytes in all", std::string(224, 'b')},
        {"ASCII, 255 bytes in all", std::string(231, 'c')},
        {"ASCII past the limit", std::string(245, 'd')},
        {"CJK", repeated("\u6F22\u5B57", 42)},
        {"emoji", repeated("\U0001F3AC", 70)},
        {"combining marks", repeated("e\u0301\u0302", 60)},
    };
    const auto exports = h.root() / "exports";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(exports);
        std::filesystem::create_directories(exports);
        r.setCustomName(c.customName);
        const QByteArray proposed = m.exporter().proposedExportFileName().toUtf8();
        EXPECT_GE(proposed.size(), 240);
        EXPECT_LE(proposed.size(), 255);
        // Cut between whole characters: the name reads back as the same text.
        EXPECT_EQ(QString::fromUtf8(proposed).toUtf8(), proposed);
        const auto out = exports / proposed.toStdString();
        m.exporter().exportTo(out);
        ASSERT_TRUE(waitForExport(m));
        EXPECT_EQ(m.notice().statusMessage(), QString("Export finished ✓"));
        EXPECT_EQ(m.exporter().lastExportURL(), out);
        EXPECT_TRUE(media::probeMovie(out));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(exports),
                                std::filesystem::directory_iterator()),
                  1);  // nothing left beside it
    }
}

TEST(EditorExportTest, NoExportWithoutARecordingOrWhileNarrationIsBusy) {
    ModelHarness h;
    EditorModel& m = h.model();
    m.exporter().exportTo(h.root() / "nothing.mp4");
    EXPECT_FALSE(m.exporter().isExporting());
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("busy")));
    VoiceoverPhase countdown;
    countdown.kind = VoiceoverPhase::Kind::countdown;
    h.voice().setPhase(countdown);
    m.exporter().exportTo(h.root() / "busy.mp4");
    EXPECT_FALSE(m.exporter().isExporting());
    EXPECT_FALSE(h.preferences().contains("lastExportDir"));
}

}  // namespace
}  // namespace vm
