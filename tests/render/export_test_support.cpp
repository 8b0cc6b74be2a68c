#include "export_test_support.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <fstream>

#include "base/file_io.h"
#include "fixtures/movie_fragments.h"

namespace vm::testing {

ClipCompositionBuilder::Built buildExport(const std::filesystem::path& movie,
                                          double outputDuration) {
    ClipCompositionBuilder::Request request;
    request.asset = movie;
    request.keptRanges = {KeptRange{Uuid::random(), 0, outputDuration, std::nullopt}};
    request.fullDuration = outputDuration;
    auto built = ClipCompositionBuilder::build(request);
    EXPECT_TRUE(built) << (built ? "" : built.error().message);
    return std::move(built.value());
}

FrameDrawer scalingDrawer(int width, int height) {
    return {width, height, [width, height](const QImage& screen, const QImage*, double) {
                return screen.size() == QSize(width, height)
                           ? screen
                           : screen.scaled(width, height, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation);
            }};
}

void expectPicturelessFailures(
    const std::function<Result<void>(const media::Composition&)>& exportIt, int noVideoTrackCode,
    int noVideoFramesCode) {
    media::Composition noVideo;
    media::Composition noFrames;
    const int32_t track = noFrames.addTrack(media::TrackKind::video);
    ASSERT_TRUE(noFrames.insertEmpty(track, {0, media::kTicksPerSecond}));
    struct Case {
        const char* name;
        const media::Composition* composition;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"no video track", &noVideo, noVideoTrackCode, "No video track found."},
        {"no video frames", &noFrames, noVideoFramesCode,
         "The recording contains no video frames."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = exportIt(*c.composition);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), Error::make(c.code, c.message));
    }
}

int threadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

Result<void> writeDamagedRecording(const std::filesystem::path& path) {
    TestMovieSpec spec;  // fragments of 5 s: 0-5, 5-10, 10-12
    spec.duration = 12;
    spec.frameRate = 10;
    spec.fragmented = true;
    if (auto written = writeTestMovie(path, spec); !written) {
        return written;
    }
    auto fragments = readMovieFragments(path);
    if (!fragments) {
        return fragments.error();
    }
    if (fragments->size() != 3) {
        return Error::make(1, "expected three fragments");
    }
    const MovieFragment& last = fragments->back();
    std::string noise(last.end - last.media - 16, '\0');
    uint32_t state = 2024;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(last.media + 16));
    file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    return file ? Result<void>() : Error::make(1, "could not damage the movie");
}

bool loggedDamageToTheEnd(const std::string& log) {
    const auto start = log.find("[Export] the video could not be decoded from 9.");
    return start != std::string::npos &&
           log.find(" to 12.0s — the last good picture is shown\n", start) != std::string::npos;
}

void expectEarlierExportKeptUntilComplete(
    const std::filesystem::path& folder, const std::filesystem::path& name,
    const std::function<Result<void>(const std::filesystem::path&, ExportEnding)>& exportIt) {
    namespace fs = std::filesystem;
    const fs::path target = folder / name;
    const std::string earlier = "the earlier export";
    const auto contents = [&] {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename());
        }
        return names;
    };
    struct Case {
        const char* name;
        ExportEnding ending;
    };
    for (const Case& c :
         {Case{"stopped part way", ExportEnding::stoppedPartWay},
          Case{"disk full", ExportEnding::diskFull}, Case{"complete", ExportEnding::completes}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_TRUE(writeFileAtomically(target, earlier));
        const mode_t savedMask = ::umask(027);
        rlimit savedLimit{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
        auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.ending == ExportEnding::diskFull) {
            rlimit small = savedLimit;
            small.rlim_cur = 16 * 1024;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        auto result = exportIt(target, c.ending);
        ::setrlimit(RLIMIT_FSIZE, &savedLimit);
        std::signal(SIGXFSZ, savedHandler);
        ::umask(savedMask);

        EXPECT_EQ(contents(), std::vector<fs::path>{name}) << "no temporary file is left";
        auto kept = readFile(target);
        ASSERT_TRUE(kept);
        if (c.ending == ExportEnding::completes) {
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_GT(kept->size(), earlier.size());
            EXPECT_EQ(fs::status(target).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(isCancellation(result.error()), c.ending == ExportEnding::stoppedPartWay);
            EXPECT_EQ(*kept, earlier);
        }
    }
}

}  // namespace vm::testing
