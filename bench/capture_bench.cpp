// Records 1920 × 1080 of a picture that changes 60 times a second for 20 seconds, once
// through the capture engine and once through the ffmpeg command-line tool's x11grab with
// the same encoder settings, and prints frames delivered, written and dropped and the CPU
// time each took. Needs DISPLAY (an Xvfb of 1920 × 1080) and `ffmpeg` on the PATH.
//
//     capture_bench [seconds]

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "capture/capture_engine.h"
#include "capture/capture_rates.h"
#include "platform/monotonic_clock.h"

namespace {

using namespace vm;

double cpuSeconds(const rusage& r) {
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Paints moving colour bars over the whole screen 60 times a second in a child process of
// its own, so its work never counts as the recording's.
class Painter {
  public:
    Painter() {
        pid_ = fork();
        if (pid_ == 0) {
            paint();
            _exit(0);
        }
    }
    ~Painter() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

  private:
    static void paint() {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_window_t w = xcb_generate_id(c);
        uint32_t values[] = {0, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, s->width_in_pixels,
                          s->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, w);
        xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, w, 0, nullptr);
        const int bars = 48;
        int barWidth = s->width_in_pixels / bars + 1;
        int64_t next = monotonicNanoseconds();
        for (int n = 0;; ++n) {
            for (int b = 0; b < bars; ++b) {
                uint32_t colour = uint32_t((b * 37 + n * 5) % 256) << 16 |
                                  uint32_t((b * 91 + n * 3) % 256) << 8 |
                                  uint32_t((n * 7 + b) % 256);
                xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
                xcb_rectangle_t r{int16_t(b * barWidth), int16_t((n * 9 + b * 20) % 200),
                                  uint16_t(barWidth), uint16_t(s->height_in_pixels)};
                xcb_poly_fill_rectangle(c, w, gc, 1, &r);
            }
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            next += 1'000'000'000 / 60;
            timespec wake{time_t(next / 1'000'000'000), long(next % 1'000'000'000)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
        }
    }

    pid_t pid_ = -1;
};

struct Outcome {
    double frames = 0;
    double written = 0;
    double dropped = 0;
    double cpu = 0;
};

Outcome recordWithEngine(const std::filesystem::path& root, int seconds) {
    CaptureEngine::Options options;
    options.recordingsRoot = root;
    options.log = [](std::string_view) {};
    CaptureEngine engine(options);
    engine.refreshDisplays();
    rusage before{}, after{};
    Painter painter;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    getrusage(RUSAGE_SELF, &before);
    engine.start(CaptureTarget::makeDisplay(engine.selectedDisplayID().value_or(0)), false, false,
                 false, false);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    auto session = engine.stop();
    getrusage(RUSAGE_SELF, &after);
    auto stats = engine.lastStatistics();
    if (!session)
        std::fprintf(stderr, "engine: %s\n", engine.lastError().value_or("").c_str());
    Outcome o{double(stats.framesDelivered), double(stats.framesWritten),
              double(stats.framesDropped), 0};
    o.cpu = cpuSeconds(after) - cpuSeconds(before);
    return o;
}

Outcome recordWithFfmpeg(const std::filesystem::path& folder, int seconds) {
    auto progress = folder / "ffmpeg-progress.txt";
    auto out = folder / "ffmpeg.mov";
    std::string display = std::getenv("DISPLAY");
    std::string duration = std::to_string(seconds);
    std::string bitRate = std::to_string(videoBitRate(1920, 1080));
    std::vector<std::string> args = {
        "ffmpeg",          "-hide_banner", "-loglevel", "error",      "-y",        "-progress",
        progress.string(), "-f",           "x11grab",   "-framerate", "60",        "-video_size",
        "1920x1080",       "-draw_mouse",  "0",         "-i",         display,     "-t",
        duration,          "-c:v",         "libx264",   "-preset",    "ultrafast", "-b:v",
        bitRate,           "-g",           "120",       "-pix_fmt",   "yuv420p",   out.string()};
    Painter painter;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("ffmpeg", argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Outcome o;
    o.cpu = cpuSeconds(usage);
    std::ifstream in(progress);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("frame=", 0) == 0)
            o.frames = o.written = std::stod(line.substr(6));
        if (line.rfind("drop_frames=", 0) == 0)
            o.dropped = std::stod(line.substr(12));
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "capture_bench needs DISPLAY (an X server of 1920 × 1080)\n");
        return 2;
    }
    int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    auto folder = std::filesystem::temp_directory_path() /
                  ("vellomark-capture-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    Outcome ours = recordWithEngine(folder / "Vellomark", seconds);
    Outcome theirs = recordWithFfmpeg(folder, seconds);
    std::printf(
        "1920x1080, changing 60 times a second, %d s, H.264 ultrafast at %lld bit/s, "
        "key frame every 120\n",
        seconds, static_cast<long long>(videoBitRate(1920, 1080)));
    std::printf("%-22s %10s %10s %10s %12s\n", "", "delivered", "written", "dropped", "CPU s");
    std::printf("%-22s %10.0f %10.0f %10.0f %12.2f\n", "capture engine", ours.frames, ours.written,
                ours.dropped, ours.cpu);
    std::printf("%-22s %10.0f %10.0f %10.0f %12.2f\n", "ffmpeg -f x11grab", theirs.frames,
                theirs.written, theirs.dropped, theirs.cpu);
    if (theirs.cpu > 0)
        std::printf("CPU ratio (engine / ffmpeg): %.2f\n", ours.cpu / theirs.cpu);
    std::filesystem::remove_all(folder);
    return 0;
}
