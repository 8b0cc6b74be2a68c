// Plays a long 2880×1800 recording through the preview path (the default look at the
// 1600-pixel preview size) and counts the frames shown and dropped, then measures how long
// 50 random exact seeks take from the request to the frame on screen, beside the ffmpeg
// tool decoding the same file from the key frame before each target to the target. First,
// ten starts of play from a paused frame: the time from Play to the first new frame on
// screen, the frames dropped in the first second of each and how fast the clock ran in it.
// Usage: player_bench [--proxy] [--window] [--starts] [recording frame rate, default 30]
// [h264|hevc, default hevc, what capture writes] [folder to keep the fixture in and reuse on
// later runs]. With --proxy the recording's preview proxy is made first (timed; kept in the
// folder and reused while it matches the movie) and the player reads it wherever the screen
// is drawn at half size, as the editor does once the proxy exists. With --window the frames
// are painted in a 1600×1000 player view on the X display, as the editor shows them, and
// the frames that reached the screen are counted too. With --starts only the starts are
// measured. Run it as `taskset -c 0,1 …` to see a two-core machine.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "editor/chase_seek.h"
#include "fixtures/preview_fixture.h"
#include "fixtures/temp_dir.h"
#include "media/player/player.h"
#include "media/preview_proxy.h"
#include "media/video_decoder.h"
#include "render/frame_composer.h"
#include "ui/kit/player_view.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPlaySeconds = 20;
constexpr int kSeeks = 50;
constexpr int kStarts = 10;

void runEventsFor(double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

// Wall time of the ffmpeg tool decoding `file` up to the frame at `time` (its accurate
// seek decodes from the key frame before it), in ms; negative when the tool failed.
double ffmpegSeekMs(const std::filesystem::path& file, double time) {
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -ss " +
                          std::to_string(time) + " -i '" + file.string() +
                          "' -an -frames:v 1 -f null - >/dev/null 2>&1";
    auto start = Clock::now();
    int status = std::system(command.c_str());
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return status == 0 ? ms : -1;
}

// The decoder alone, as the player opens it, reading the whole screen movie: the ceiling
// for any frame rate of the preview.
void decodeAlone(const std::filesystem::path& file) {
    auto decoder = vm::media::VideoDecoder::open(file);
    if (!decoder) {
        return;
    }
    auto start = Clock::now();
    int frames = 0;
    for (;;) {
        auto frame = decoder->next();
        if (!frame || !frame.value()) {
            break;
        }
        ++frames;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("decoder alone: %d frames in %.2f s, %.1f frames/s\n", frames, seconds,
                frames / seconds);
}

void printStages(const vm::media::FramePipeline::Counts& from,
                 const vm::media::FramePipeline::Counts& to) {
    auto per = [](double seconds, int64_t count) {
        return count > 0 ? seconds * 1000 / static_cast<double>(count) : 0.0;
    };
    int64_t decoded = to.decoded - from.decoded;
    int64_t composed = to.composed - from.composed;
    std::printf(
        "stages (wall time on the pipeline's threads): read %.1f ms × %lld frames, compose "
        "%.1f ms and fit %.1f ms × %lld frames\n",
        per(to.decodeSeconds - from.decodeSeconds, decoded), static_cast<long long>(decoded),
        per(to.composeSeconds - from.composeSeconds, composed),
        per(to.fitSeconds - from.fitSeconds, composed), static_cast<long long>(composed));
}

// Where frames went missing while playing: each run of grid times with no frame shown, so
// a drop at the start of play can be told from stalls in the middle.
void printGaps(const std::vector<double>& times, double step) {
    std::string gaps;
    for (size_t i = 1; i < times.size(); ++i) {
        auto missing = std::lround((times[i] - times[i - 1]) / step) - 1;
        if (missing > 0) {
            char gap[64];
            std::snprintf(gap, sizeof gap, " %ld at %.2f s;", missing, times[i - 1] + step);
            gaps += gap;
        }
    }
    std::printf("frames missing while playing:%s\n", gaps.empty() ? " none" : gaps.c_str());
}

// The editor's player view, noting the time of each frame it paints while the player plays.
class CountingView : public vm::PlayerView {
  public:
    CountingView(vm::media::Player* player, const double& newestFrame)
        : PlayerView(player), player_(player), newestFrame_(newestFrame) {}
    std::vector<double> painted;

  protected:
    void paintEvent(QPaintEvent* event) override {
        PlayerView::paintEvent(event);
        if (player_->isPlaying() && (painted.empty() || painted.back() != newestFrame_)) {
            painted.push_back(newestFrame_);
        }
    }

  private:
    vm::media::Player* player_;
    const double& newestFrame_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<std::string> args;
    bool useProxy = false;
    bool inWindow = false;
    bool startsOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--starts") {
            startsOnly = true;
        } else if (std::string(argv[i]) == "--proxy") {
            useProxy = true;
        } else if (std::string(argv[i]) == "--window") {
            inWindow = true;
        } else {
            args.emplace_back(argv[i]);
        }
    }
    vm::testing::TempDir temp;
    std::filesystem::path dir = args.size() > 2 ? std::filesystem::path(args[2]) : temp.path();
    vm::testing::RecordingSpec spec;
    spec.capture.width = 2880;
    spec.capture.height = 1800;
    spec.capture.frameRate = !args.empty() ? std::atof(args[0].c_str()) : 30;
    spec.capture.duration = kPlaySeconds + 1;
    bool h264 = args.size() > 1 && args[1] == "h264";
    spec.capture.codec = h264 ? vm::media::VideoCodec::h264 : vm::media::VideoCodec::hevc;
    if (!std::filesystem::exists(dir / "capture.mov")) {
        std::printf("writing a %d×%d %s fixture at %.0f fps of %.0f s…\n", spec.capture.width,
                    spec.capture.height, h264 ? "H.264" : "HEVC", spec.capture.frameRate,
                    spec.capture.duration);
        if (auto made = vm::testing::makeRecordingFolder(dir, spec); !made) {
            std::fprintf(stderr, "fixture: %s\n", made.error().message.c_str());
            return 1;
        }
    }
    decodeAlone(dir / "capture.mov");
    std::optional<std::filesystem::path> proxy;
    if (useProxy) {
        proxy = vm::media::PreviewProxy::usable(dir / "capture.mov");
        if (!proxy) {
            auto started = Clock::now();
            auto made = vm::media::PreviewProxy::make(dir / "capture.mov", {});
            if (!made) {
                std::fprintf(stderr, "proxy: %s\n", made.error().message.c_str());
                return 1;
            }
            std::printf("proxy made in %.2f s (%.1f MB)\n",
                        std::chrono::duration<double>(Clock::now() - started).count(),
                        static_cast<double>(std::filesystem::file_size(*made)) / 1e6);
            proxy = *made;
        }
        std::printf("reading the proxy: ");
        decodeAlone(*proxy);
    }
    vm::KeptRange all;
    all.end = spec.capture.duration;
    auto preview = vm::testing::makePreview(dir, spec, {all}, 1600, proxy);
    if (!preview) {
        std::fprintf(stderr, "preview: %s\n", preview.error().message.c_str());
        return 1;
    }
    std::shared_ptr<const vm::FrameComposer> composer = preview->composer;
    std::shared_ptr<const vm::media::PlayerItem> item = preview->item;

    vm::media::Player player;
    double newestFrame = -1;
    std::vector<double> playedTimes;  // output times of the frames shown while playing
    QObject::connect(&player, &vm::media::Player::frameShown, &player,
                     [&](const QImage&, double time) {
                         newestFrame = time;
                         if (player.isPlaying()) {
                             playedTimes.push_back(time);
                         }
                     });
    std::vector<double> offsets;  // report time − newest frame's time, ms
    player.addPeriodicTimeObserver(1.0 / 30, [&](double time) {
        if (player.isPlaying() && newestFrame >= 0) {
            offsets.push_back((time - newestFrame) * 1000);
        }
    });
    std::unique_ptr<CountingView> view;
    if (inWindow) {
        view = std::make_unique<CountingView>(&player, newestFrame);
        view->resize(1600, 1000);
        view->show();
    }
    player.replaceCurrentItem(item);
    runEventsFor(0.5);

    // Starts: the item's first play right after it is shown, then nine from a paused frame
    // (landed by an exact seek, as after a click on the timeline): Play, then the wait
    // until the first new frame is shown and the frames dropped in the first second.
    {
        std::vector<double> firstFrame;
        std::vector<double> droppedEarly;
        std::vector<double> droppedBeforeFirst;
        // The clock's pace from the first new frame to the end of the first second, against
        // real time: a sound device that holds the picture back shows as less than 1.
        std::vector<double> pace;
        for (int i = 0; i < kStarts; ++i) {
            // The first start is the first play of the item, from its first frame.
            if (i > 0) {
                bool landed = false;
                player.seek(i * 1.3, 0, 0, [&](bool finished) { landed = finished; });
                while (!landed) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                }
                runEventsFor(0.3);
            }
            const double onScreen = newestFrame;
            const auto before = player.frameCounts();
            const auto pressed = Clock::now();
            player.play();
            std::optional<double> first;
            double firstClock = 0;
            Clock::time_point firstAt;
            while (std::chrono::duration<double>(Clock::now() - pressed).count() < 1.0) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                if (!first && newestFrame != onScreen) {
                    first =
                        std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
                    droppedBeforeFirst.push_back(
                        static_cast<double>(player.frameCounts().dropped - before.dropped));
                    firstClock = player.currentTime();
                    firstAt = Clock::now();
                }
            }
            const auto after = player.frameCounts();
            if (first) {
                pace.push_back((player.currentTime() - firstClock) /
                               std::chrono::duration<double>(Clock::now() - firstAt).count());
            }
            player.pause();
            if (!first) {
                droppedBeforeFirst.push_back(static_cast<double>(after.dropped - before.dropped));
            }
            firstFrame.push_back(first.value_or(1000));
            droppedEarly.push_back(static_cast<double>(after.dropped - before.dropped));
        }
        std::string each;
        for (size_t i = 0; i < firstFrame.size(); ++i) {
            char one[64];
            std::snprintf(one, sizeof one, " %.0f/%.0f/%.0f", firstFrame[i], droppedBeforeFirst[i],
                          droppedEarly[i]);
            each += one;
        }
        // The item's first Play stands apart: its decoders and compositors start cold, so
        // a median over all starts would hide it.
        std::printf(
            "first Play of the item: first new frame after %.1f ms (1000: none within "
            "1 s), %.0f dropped before it, %.0f in the first second\n",
            firstFrame.front(), droppedBeforeFirst.front(), droppedEarly.front());
        const std::vector<double> laterFirst(firstFrame.begin() + 1, firstFrame.end());
        const std::vector<double> laterDropped(droppedEarly.begin() + 1, droppedEarly.end());
        std::printf(
            "%d later starts: Play to first new frame median %.1f ms, max %.1f ms; dropped in "
            "the first second: median %.0f, max %.0f; the clock ran at %.2f–%.2f of real time "
            "in it (each, the first Play first: ms to the first frame/dropped before it/dropped "
            "in the first second:%s)\n",
            kStarts - 1, percentile(laterFirst, 0.5), percentile(laterFirst, 1),
            percentile(laterDropped, 0.5), percentile(laterDropped, 1),
            pace.empty() ? 0 : percentile(pace, 0), pace.empty() ? 0 : percentile(pace, 1),
            each.c_str());
        if (startsOnly) {
            return 0;
        }
        player.seek(0, 0, 0);
        runEventsFor(0.3);
    }
    playedTimes.clear();  // the starts above leave gaps between them
    auto start = player.frameCounts();
    auto monotonic = [] {
        return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    };
    double playFrom = monotonic();
    player.play();
    runEventsFor(kPlaySeconds);
    player.pause();
    double playTo = monotonic();
    auto end = player.frameCounts();
    long long shown = end.shown - start.shown;
    long long dropped = end.dropped - start.dropped;
    std::printf("play %.0f s at %d×%d: %lld shown (%.1f/s), %lld dropped, %lld failed\n",
                kPlaySeconds, composer->canvasW(), composer->canvasH(), shown,
                static_cast<double>(shown) / kPlaySeconds, dropped,
                static_cast<long long>(end.failed - start.failed));
    printStages(start, end);
    const double step = vm::media::secondsFromTicks(item->videoComposition->frameDuration);
    printGaps(playedTimes, step);
    if (view) {
        std::printf("painted in the window while playing: %zu frames; ", view->painted.size());
        printGaps(view->painted, step);
    }
    // The steady clock is CLOCK_MONOTONIC: `perf record -k CLOCK_MONOTONIC` and
    // `perf report --time <from>,<to>` profile the playing alone.
    std::printf("played from %.6f to %.6f s on the monotonic clock\n", playFrom, playTo);

    if (!offsets.empty()) {
        std::printf(
            "time reports vs newest frame shown: median %.1f ms, p99 %.1f ms, max %.1f ms "
            "(%zu reports)\n",
            percentile(offsets, 0.5), percentile(offsets, 0.99), percentile(offsets, 1),
            offsets.size());
    }

    std::mt19937 random(7);
    std::uniform_real_distribution<double> anywhere(0, player.duration());
    std::vector<double> latencies;
    std::vector<double> targets;
    // The ffmpeg tool seeks to each target right after the player, so that both meet the
    // same load on a shared machine.
    std::vector<double> tool;
    std::vector<double> startup;  // the tool landing on the key frame itself
    for (int i = 0; i < kSeeks; ++i) {
        bool done = false;
        auto asked = Clock::now();
        targets.push_back(anywhere(random));
        player.seek(targets.back(), 0, 0, [&](bool finished) { done = finished; });
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        tool.push_back(ffmpegSeekMs(dir / "capture.mov", targets.back()));
        startup.push_back(ffmpegSeekMs(dir / "capture.mov", std::floor(targets.back() / 2) * 2));
    }
    double mean = 0;
    for (double l : latencies) {
        mean += l / kSeeks;
    }
    std::printf(
        "%d exact seeks, request to frame shown: mean %.1f ms, median %.1f ms, "
        "p90 %.1f ms, max %.1f ms\n",
        kSeeks, mean, percentile(latencies, 0.5), percentile(latencies, 0.9),
        percentile(latencies, 1));
    // A scrub: the pointer moves every 16 ms, each move 0.05 s further through the video,
    // through the editor's chase seek (one tolerant seek in flight, retargeted); for each
    // move, the wait until the next frame reaches the screen.
    vm::ChaseSeek chase([&](double time, double tolerance, std::function<void()> landed) {
        player.scrub(time, tolerance, [landed = std::move(landed)](bool) { landed(); });
    });
    std::vector<Clock::time_point> frameTimes;
    QObject::connect(&player, &vm::media::Player::frameShown, &player,
                     [&](const QImage&, double) { frameTimes.push_back(Clock::now()); });
    std::vector<Clock::time_point> moves;
    double target = 1;
    for (int i = 0; i < 250 && target < player.duration() - 0.1; ++i, target += 0.05) {
        moves.push_back(Clock::now());
        chase.request(target, 1.0 / 30);
        runEventsFor(0.016);
    }
    runEventsFor(0.3);
    std::vector<double> waits;
    for (auto move : moves) {
        auto next = std::lower_bound(frameTimes.begin(), frameTimes.end(), move);
        if (next != frameTimes.end()) {
            waits.push_back(std::chrono::duration<double, std::milli>(*next - move).count());
        }
    }
    if (!waits.empty()) {
        double within = static_cast<double>(std::count_if(waits.begin(), waits.end(),
                                                          [](double w) { return w <= 60; })) /
                        static_cast<double>(moves.size());
        std::printf(
            "scrub, %zu pointer moves: next frame on screen after median %.1f ms, p90 %.1f ms, "
            "max %.1f ms; %.0f %% within 60 ms\n",
            moves.size(), percentile(waits, 0.5), percentile(waits, 0.9), percentile(waits, 1),
            within * 100);
    }

    if (*std::min_element(tool.begin(), tool.end()) < 0) {
        std::printf("the ffmpeg tool failed; no comparison\n");
        return 0;
    }
    double toolMedian = percentile(tool, 0.5);
    std::printf(
        "ffmpeg tool, same %d targets (process start and probe included): median %.1f ms; "
        "landing on the key frame before them: median %.1f ms\n"
        "player / tool: %.2f× (medians)\n",
        kSeeks, toolMedian, percentile(startup, 0.5), percentile(latencies, 0.5) / toolMedian);
    return 0;
}
