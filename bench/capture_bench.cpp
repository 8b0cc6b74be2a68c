// Records 1920 × 1080 of a picture that changes 60 times a second, each frame carrying its
// number, on an X server of its own (Xvfb), through the capture engine and through the
// ffmpeg command-line tool's x11grab with the same encoder settings (libx264 ultrafast, the
// same bit rate, a key frame every 120), both held to the same two processors, in turns.
// For each run it prints the pictures the movie kept of those the screen showed (read back
// from the movie), the recorder's CPU time and the X server's, and the server's CPU time
// for the picture alone, without a recorder. Needs Xvfb and `ffmpeg` on the PATH.
//
//     capture_bench [seconds per run] [rounds]
//
// With --first-bytes it starts the engine `starts` times without sound and as many times
// with the system audio and the microphone (the session's sound server; its default input
// may hand on its sound late), and prints how long after the first picture was taken the
// movie's first bytes reached the disk: the median and the slowest.
//
//     capture_bench --first-bytes [starts]

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/monotonic_clock.h"
#include "capture/capture_engine.h"
#include "capture/capture_rates.h"
#include "capture_side_by_side.h"
#include "fixtures/frame_number_painter.h"
#include "support/machine_load.h"
#include "support/private_x_server.h"

namespace {

using namespace vm;

double cpuSeconds(const rusage& r) {
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// The painter in a process of its own, so its work never counts as a recorder's.
class Painter {
  public:
    Painter() {
        pid_ = fork();
        if (pid_ == 0) {
            testing::FrameNumberPainter painter;
            for (;;)
                pause();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~Painter() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = -1;
};

struct Outcome {
    uint64_t shown = 0;  // pictures from the first to the last the movie holds
    uint64_t kept = 0;
    double cpu = 0;
    double serverCpu = 0;
};

void countKept(const std::filesystem::path& movie, Outcome& o) {
    auto k = bench::countKept(movie);
    o.shown = k.shown;
    o.kept = k.kept;
}

Outcome recordWithEngine(const std::filesystem::path& root, int seconds, pid_t server) {
    Outcome o;
    std::filesystem::path movie;
    {
        Painter painter;
        cpu_set_t before, two = bench::twoCores();
        sched_getaffinity(0, sizeof before, &before);
        sched_setaffinity(0, sizeof two, &two);
        CaptureEngine::Options options;
        options.recordingsRoot = root;
        options.log = [](std::string_view) {};
        CaptureEngine engine(options);
        engine.refreshDisplays();
        rusage start{}, end{};
        getrusage(RUSAGE_SELF, &start);
        double serverStart = bench::processCpuSeconds(server);
        engine.start(CaptureTarget::makeDisplay(engine.selectedDisplayID().value_or(0)), false,
                     false, false, false);
        movie = root / engine.currentSessionName().value_or("") / "capture.mov";
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        auto session = engine.stop();
        getrusage(RUSAGE_SELF, &end);
        o.serverCpu = bench::processCpuSeconds(server) - serverStart;
        o.cpu = cpuSeconds(end) - cpuSeconds(start);
        sched_setaffinity(0, sizeof before, &before);
        if (!session)
            std::fprintf(stderr, "engine: %s\n", engine.lastError().value_or("").c_str());
    }
    countKept(movie, o);
    return o;
}

Outcome recordWithFfmpeg(const std::filesystem::path& folder, int seconds, pid_t server) {
    auto out = folder / "ffmpeg.mov";
    std::string display = std::getenv("DISPLAY");
    auto args = bench::ffmpegX11grab(display, seconds, out);
    Outcome o;
    {
        Painter painter;
        double serverStart = bench::processCpuSeconds(server);
        pid_t pid = bench::startFfmpegOnTwoCores(args);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        o.serverCpu = bench::processCpuSeconds(server) - serverStart;
        o.cpu = cpuSeconds(usage);
    }
    countKept(out, o);
    return o;
}

double serverAlone(int seconds, pid_t server) {
    Painter painter;
    double start = bench::processCpuSeconds(server);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return bench::processCpuSeconds(server) - start;
}

void print(const char* name, const Outcome& o, double alone) {
    double extra = o.serverCpu - alone;
    std::printf("%-20s %6llu / %-6llu %6.2f%% %10.2f %10.2f %10.2f\n", name,
                static_cast<unsigned long long>(o.kept), static_cast<unsigned long long>(o.shown),
                o.shown ? 100.0 * double(o.kept) / double(o.shown) : 0.0, o.cpu, o.serverCpu,
                o.cpu + extra);
}

// The first picture's time (monotonic seconds) as the recording's journal gives it.
std::optional<double> journalZero(const std::filesystem::path& journal) {
    std::ifstream in(journal);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("zero ", 0) == 0)
            return std::atof(line.c_str() + 5);
    }
    return std::nullopt;
}

// Seconds from the first picture to the movie's first bytes on disk, for each start.
std::vector<double> firstBytes(const std::filesystem::path& root, int starts, bool sound) {
    std::vector<double> delays;
    Painter painter;
    for (int start = 0; start < starts; ++start) {
        CaptureEngine::Options options;
        options.recordingsRoot = root;
        options.log = [](std::string_view) {};
        CaptureEngine engine(options);
        engine.refreshDisplays();
        engine.start(CaptureTarget::makeDisplay(engine.selectedDisplayID().value_or(0)), sound,
                     sound, false, false);
        const auto folder = root / engine.currentSessionName().value_or("");
        const auto movie = folder / RecordingSession::kCaptureMovie;
        std::optional<double> onDisk;
        const double limit = nanosecondsToSeconds(monotonicNanoseconds()) + 10;
        while (!onDisk && nanosecondsToSeconds(monotonicNanoseconds()) < limit) {
            std::error_code ignored;
            if (std::filesystem::file_size(movie, ignored) > 0 && !ignored)
                onDisk = nanosecondsToSeconds(monotonicNanoseconds());
            else
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // The journal has the first picture's time within a tenth of a second of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto zero = journalZero(folder / "events.journal");
        (void)engine.stop();
        std::filesystem::remove_all(folder);
        if (onDisk && zero)
            delays.push_back(*onDisk - *zero);
        else
            std::fprintf(stderr, "start %d: no bytes on disk within 10 s\n", start);
    }
    std::sort(delays.begin(), delays.end());
    return delays;
}

int firstBytesMain(int starts) {
    testing::PrivateXServer server("1920x1080x24");
    const std::filesystem::path folder = bench::useBenchDisplay(server, "capture_bench");
    if (folder.empty())
        return 2;
    std::printf("first bytes on disk after the first picture, %d starts each (load %.1f)\n", starts,
                testing::loadAverage());
    for (bool sound : {false, true}) {
        const auto delays = firstBytes(folder / "Vellomark", starts, sound);
        if (delays.empty())
            continue;
        std::printf("%-28s median %6.3f s   slowest %6.3f s   (%zu starts)\n",
                    sound ? "system audio + microphone" : "without sound",
                    delays[delays.size() / 2], delays.back(), delays.size());
    }
    std::filesystem::remove_all(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--first-bytes")
        return firstBytesMain(argc > 2 ? std::atoi(argv[2]) : 10);
    int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    testing::PrivateXServer server("1920x1080x24");
    const std::filesystem::path folder = bench::useBenchDisplay(server, "capture_bench");
    if (folder.empty())
        return 2;
    double alone = serverAlone(seconds, server.pid());
    std::printf(
        "1920x1080 changing 60 times a second, %d s a run, H.264 ultrafast at %lld bit/s, key "
        "frame every 120, recorders on 2 processors\n",
        seconds, static_cast<long long>(videoBitRate(1920, 1080)));
    std::printf("X server CPU for the picture alone: %.2f s\n", alone);
    std::printf("%-20s %15s %7s %10s %10s %10s\n", "", "kept / shown", "", "CPU s", "server s",
                "total s");
    std::vector<double> ours, theirs;
    for (int round = 0; round < rounds; ++round) {
        Outcome a = recordWithEngine(folder / "Vellomark", seconds, server.pid());
        print("capture engine", a, alone);
        Outcome b = recordWithFfmpeg(folder, seconds, server.pid());
        print("ffmpeg -f x11grab", b, alone);
        ours.push_back(a.cpu + a.serverCpu - alone);
        theirs.push_back(b.cpu + b.serverCpu - alone);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    double a = ours[ours.size() / 2], b = theirs[theirs.size() / 2];
    if (b > 0)
        std::printf("CPU ratio (engine / ffmpeg, recorder + extra server time, medians): %.2f\n",
                    a / b);
    std::filesystem::remove_all(folder);
    return 0;
}
