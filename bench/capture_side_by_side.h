#pragma once

// Helpers of the benchmarks that record a private X server through the capture engine and
// through the ffmpeg command-line tool's x11grab at the same settings.

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture_rates.h"
#include "fixtures/frame_code.h"
#include "media/video_decoder.h"
#include "support/private_x_server.h"

namespace vm::bench {

// The fields of /proc/<pid>/stat from the third (the state) on: element n − 3 is field n.
// The second, the name in parentheses, may hold blanks, so the count starts after its
// last ')'. Empty when the process is gone.
inline std::vector<std::string> processStat(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return {};
    std::istringstream rest(text.substr(nameEnd + 1));
    return {std::istream_iterator<std::string>(rest), std::istream_iterator<std::string>()};
}

// Processor seconds a process has used so far, all its threads (fields 14 and 15); 0 when
// it is gone.
inline double processCpuSeconds(pid_t pid) {
    const auto fields = processStat(pid);
    if (fields.size() < 13)
        return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

// The processor a process's main thread last ran on (field 39); -1 when it is gone.
inline int lastProcessor(pid_t pid) {
    const auto fields = processStat(pid);
    return fields.size() > 36 ? std::stoi(fields[36]) : -1;
}

// The first two processors this process may run on.
inline cpu_set_t twoCores() {
    cpu_set_t all, two;
    sched_getaffinity(0, sizeof all, &all);
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    return two;
}

// What a movie of numbered pictures (testing::FrameNumberPainter) kept.
struct Kept {
    uint64_t shown = 0;  // pictures from the first to the last the movie holds
    uint64_t kept = 0;   // distinct pictures the movie holds
};

inline Kept countKept(const std::filesystem::path& movie) {
    Kept k;
    auto decoder = media::VideoDecoder::open(movie);
    if (!decoder) {
        std::fprintf(stderr, "%s: %s\n", movie.c_str(), decoder.error().message.c_str());
        return k;
    }
    std::set<uint32_t> numbers;
    for (;;) {
        auto frame = decoder->next();
        if (!frame || !*frame)
            break;
        if (auto number = testing::readFrameCode((*frame)->view()))
            numbers.insert(*number);
    }
    if (!numbers.empty()) {
        k.shown = *numbers.rbegin() - *numbers.begin() + 1;
        k.kept = numbers.size();
    }
    return k;
}

// The ffmpeg tool recording `display` (1920 × 1080) at 60 frames a second with the engine's
// encoder settings: libx264 ultrafast, the engine's bit rate, a key frame every 120 frames.
// Without `seconds` it records until interrupted (SIGINT), then finishes the movie.
inline std::vector<std::string> ffmpegX11grab(const std::string& display, int seconds,
                                              const std::filesystem::path& out) {
    std::vector<std::string> args = {
        "ffmpeg",     "-nostdin", "-hide_banner", "-loglevel", "error",       "-y", "-f", "x11grab",
        "-framerate", "60",       "-video_size",  "1920x1080", "-draw_mouse", "0",  "-i", display};
    if (seconds > 0)
        args.insert(args.end(), {"-t", std::to_string(seconds)});
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-b:v",
                             std::to_string(videoBitRate(1920, 1080)), "-g", "120", "-pix_fmt",
                             "yuv420p", out.string()});
    return args;
}

// Starts the ffmpeg tool with `args` (its own name first) in a child pinned to the two
// measured cores; the child's process id.
inline pid_t startFfmpegOnTwoCores(std::vector<std::string> args) {
    const pid_t pid = fork();
    if (pid == 0) {
        cpu_set_t two = twoCores();
        sched_setaffinity(0, sizeof two, &two);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("ffmpeg", argv.data());
        _exit(127);
    }
    return pid;
}

// Points DISPLAY at `server` and makes the bench's scratch folder, "vellomark-" and the
// program's name with dashes, then this process; an empty path (with the reason on stderr)
// when the server did not start.
inline std::filesystem::path useBenchDisplay(const testing::PrivateXServer& server,
                                             const char* bench) {
    if (server.display().empty()) {
        std::fprintf(stderr, "%s: Xvfb did not start\n", bench);
        return {};
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    std::string name = bench;
    std::replace(name.begin(), name.end(), '_', '-');
    auto folder = std::filesystem::temp_directory_path() /
                  ("vellomark-" + name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace vm::bench
