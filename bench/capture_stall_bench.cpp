// What recording does to the other clients of the X server. On an X server of its own
// (Xvfb, 1920 × 1080), records the whole screen at 60 frames a second through the capture
// engine and through the ffmpeg command-line tool's x11grab at the same settings, in turns,
// the recorders held to two processors, while two other clients run:
//  - a prober that times one X round trip (GetInputFocus) every 2 ms on average: its
//    median, 99th percentile and longest round trip (the longest stall). Its moments are
//    drawn at random between 1 and 3 ms apart: on a fixed 2 ms beat it would meet a
//    recorder's grabs, 60 a second, at the same three moments of each grab for a whole run,
//    and its percentiles would tell where those fell rather than how long grabs hold the
//    server;
//  - the recorded application, which paints 60 frames a second, each numbered, with a round
//    trip after each as toolkits do: how many frames it painted (of the 60 a second due),
//    and how many of them the movie kept. By default it moves a bar across the screen;
//    with `--whole-screen` every frame changes the whole screen, as a movie played full
//    screen does.
// Each pair runs without and with the engine's own windows on screen (windows carrying this
// process's _NET_WM_PID, which the engine keeps out of its picture; the ffmpeg tool records
// them as they are): the border the application draws around a recorded screen, a window
// over the screen (all but the strip at the top where the application's frame numbers are)
// shaped to a thin ring, and a 400 × 300 window over the middle. The
// same clients with nothing recording come first. With
// `--load N`, N busy loops run on every processor throughout. With `--kept-pictures`, the
// root's children keep their own pictures (Composite, as the engine has them while it
// grabs) through the idle and the ffmpeg tool's runs too, so the comparison leaves out what
// the server's composing costs and tells the engine's own requests alone.
//
// A round trip waits for two things: the server finishing what it is doing for a recorder
// (its hold), and a processor for the server and the prober while the recorders' threads
// run. By default the X server and its clients may run on any processor this program may,
// the recorders' two among them, as on a desktop, so both count. With `--apart` they run
// on the others only, so a round trip tells the server's hold alone. Each line says how
// many processor seconds the recorder used while measured, how often the X server and the
// prober were found on the recorders' processors (X %, pr %), and the load average: the
// machine's other work moves the figures as much as the recorders do.
//
//     capture_stall_bench [--seconds N] [--rounds N] [--load N] [--whole-screen] [--apart]
//                         [--kept-pictures]

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include "base/monotonic_clock.h"
#include "capture/capture_engine.h"
#include "capture_side_by_side.h"
#include "fixtures/frame_number_painter.h"
#include "platform/x11/kept_window_pictures.h"
#include "support/machine_load.h"
#include "support/private_x_server.h"

namespace {

using namespace vm;

void sleepUntil(int64_t ns) {
    timespec wake{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
}

// With `--apart`, the processors the X server and its clients run on: those the recorders
// do not. Without it they share the recorders' as a desktop does.
std::optional<cpu_set_t> clientCores;
pid_t xServer = -1;
// With `--kept-pictures`, whether the runs without the engine hold the root's children's
// pictures as the engine does.
bool keepPicturesForOthers = false;

// How often the X server and the prober were found on the recorders' processors, looked
// at every 5 ms while measuring: where they share them, a round trip also waits for the
// recorders' threads to give way.
class PlaceSampler {
  public:
    PlaceSampler(std::vector<pid_t> pids, cpu_set_t recorders)
        : pids_(std::move(pids)), counts_(pids_.size(), 0) {
        thread_ = std::thread([this, recorders] {
            while (!done_) {
                for (size_t i = 0; i < pids_.size(); ++i) {
                    int cpu = bench::lastProcessor(pids_[i]);
                    counts_[i] += cpu >= 0 && CPU_ISSET(cpu, &recorders) ? 1 : 0;
                }
                ++samples_;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            timespec used{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
            cpu_ = double(used.tv_sec) + double(used.tv_nsec) / 1e9;
        });
    }
    // The share of looks, in per cent, that found each process on them.
    std::vector<double> finish() {
        done_ = true;
        thread_.join();
        std::vector<double> shares;
        for (int count : counts_)
            shares.push_back(samples_ > 0 ? 100.0 * count / samples_ : 0);
        return shares;
    }
    // Processor seconds the looking took, in this process (after finish).
    double lookingSeconds() const { return cpu_; }

  private:
    std::vector<pid_t> pids_;
    std::vector<int> counts_;
    int samples_ = 0;
    double cpu_ = 0;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// A client in a process of its own, so its work never counts as a recorder's and a stalled
// recorder cannot slow it by sharing its process. `mark` starts its count anew; `finish`
// ends it. Each answers with one line of numbers.
class Helper {
  public:
    using Body = std::function<void(int control, FILE* answers)>;
    explicit Helper(const Body& body) {
        int control[2], answers[2];
        // Not passed on to the recorder's process: a pipe's end ends only when every
        // process that holds it closed it.
        if (pipe2(control, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            if (clientCores)
                sched_setaffinity(0, sizeof *clientCores, &*clientCores);
            close(control[1]);
            close(answers[0]);
            FILE* out = fdopen(answers[1], "w");
            body(control[0], out);
            std::fclose(out);
            _exit(0);
        }
        close(control[0]);
        close(answers[1]);
        control_ = control[1];
        answers_ = fdopen(answers[0], "r");
    }
    ~Helper() {
        if (control_ >= 0)
            close(control_);
        if (answers_)
            std::fclose(answers_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::vector<double> mark() {
        char m = 'm';
        if (write(control_, &m, 1) != 1)
            return {};
        return answer();
    }
    pid_t pid() const { return pid_; }
    std::vector<double> finish() {
        close(control_);
        control_ = -1;
        auto numbers = answer();
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return numbers;
    }

  private:
    std::vector<double> answer() {
        char line[256] = {};
        if (!answers_ || !std::fgets(line, sizeof line, answers_))
            return {};
        std::vector<double> numbers;
        char* p = line;
        char* end = nullptr;
        for (double v = std::strtod(p, &end); end != p; v = std::strtod(p, &end)) {
            numbers.push_back(v);
            p = end;
        }
        return numbers;
    }

    pid_t pid_ = -1;
    int control_ = -1;
    FILE* answers_ = nullptr;
};

// Whether the control pipe said something: 1 a mark, 0 nothing yet, -1 the end.
int controlSaid(int control, int waitMs) {
    pollfd p{control, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0)
        return 0;
    char c = 0;
    return read(control, &c, 1) == 1 ? 1 : -1;
}

// Times a round trip every 2 ms on average; answers "median p99 longest" in milliseconds.
void probe(int control, FILE* answers) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::vector<int64_t> trips;
    trips.reserve(200'000);
    std::minstd_rand random{static_cast<uint32_t>(getpid())};
    std::uniform_int_distribution<int64_t> gap(1'000'000, 3'000'000);
    int64_t next = monotonicNanoseconds();
    for (;;) {
        int said = controlSaid(control, 0);
        if (said < 0)
            break;
        if (said > 0) {
            trips.clear();
            std::fprintf(answers, "0\n");
            std::fflush(answers);
        }
        int64_t asked = monotonicNanoseconds();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        trips.push_back(monotonicNanoseconds() - asked);
        next = std::max(next + gap(random), monotonicNanoseconds());
        sleepUntil(next);
    }
    xcb_disconnect(c);
    if (trips.empty()) {
        std::fprintf(answers, "0 0 0\n");
        return;
    }
    std::sort(trips.begin(), trips.end());
    auto at = [&](double q) { return double(trips[size_t(q * double(trips.size() - 1))]) / 1e6; };
    std::fprintf(answers, "%.4f %.4f %.4f\n", at(0.5), at(0.99), double(trips.back()) / 1e6);
}

// The recorded application as a plain animation: a bar that crosses the screen and the
// frame's number in the top-left corner, painted 60 times a second with a round trip after
// each frame, as toolkits wait for the server. A frame that comes late is painted at once
// and the pace goes on from there. Answers the frames painted so far and when.
void animate(int control, FILE* answers) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t w = xcb_generate_id(c);
    uint32_t values[] = {0x303030, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, s->width_in_pixels,
                      s->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, w);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, w, 0, nullptr);
    media::BgraImage code;
    code.width = testing::kFrameCodeWidth;
    code.height = testing::kFrameCodeHeight;
    code.pixels.resize(size_t(code.width) * code.height * 4);
    const int bar = 160, span = s->width_in_pixels - bar;
    const int64_t interval = 1'000'000'000 / 60;
    int64_t next = monotonicNanoseconds();
    uint32_t painted = 0;
    int lastX = 0;
    for (;;) {
        int said = controlSaid(control, 0);
        if (said != 0) {
            std::fprintf(answers, "%u %.6f\n", painted, double(monotonicNanoseconds()) / 1e9);
            std::fflush(answers);
            if (said < 0)
                break;
        }
        uint32_t n = painted;
        int x = int(n * 12 % uint32_t(span));
        xcb_clear_area(c, 0, w, int16_t(lastX), 0, uint16_t(bar), s->height_in_pixels);
        lastX = x;
        uint32_t colour = (n * 40) % 200 + 40;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
        xcb_rectangle_t now{int16_t(x), 0, uint16_t(bar), s->height_in_pixels};
        xcb_poly_fill_rectangle(c, w, gc, 1, &now);
        testing::drawFrameCode(code, n);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, gc, uint16_t(code.width),
                      uint16_t(code.height), 0, 0, 0, 24, uint32_t(code.pixels.size()),
                      code.pixels.data());
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        painted = n + 1;
        next = std::max(next + interval, monotonicNanoseconds());
        sleepUntil(next);
    }
    xcb_disconnect(c);
}

// The recorded application as a movie would be: the whole screen changes every frame
// (testing::FrameNumberPainter).
void paintWholeScreen(int control, FILE* answers) {
    testing::FrameNumberPainter painter;
    for (int said = 0; said >= 0;) {
        said = controlSaid(control, -1);
        std::fprintf(answers, "%u %.6f\n", painter.painted(), double(monotonicNanoseconds()) / 1e9);
        std::fflush(answers);
    }
}

Helper::Body recordedApplication = animate;

// Busy loops on every processor, whatever this process is held to.
class Load {
  public:
    explicit Load(int loops) {
        cpu_set_t all;
        CPU_ZERO(&all);
        for (long cpu = 0; cpu < sysconf(_SC_NPROCESSORS_ONLN); ++cpu)
            CPU_SET(cpu, &all);
        for (int i = 0; i < loops; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                sched_setaffinity(0, sizeof all, &all);
                volatile uint64_t turns = 0;
                for (;;)
                    turns = turns + 1;
            }
            pids_.push_back(pid);
        }
    }
    ~Load() {
        for (pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

  private:
    std::vector<pid_t> pids_;
};

// Windows of this process, as Qt makes them (_NET_WM_PID set), over the recorded picture:
// the recording border (a ring 4 pixels wide around the screen, the rest of its window cut
// away by its shape; it leaves the frame numbers in the top-left corner readable in the
// ffmpeg tool's movie) and a plain 400 × 300 window.
class OwnWindows {
  public:
    OwnWindows() : c_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const int top = testing::kFrameCodeHeight + 8;
        const int w = s->width_in_pixels, h = s->height_in_pixels - top, line = 4;
        xcb_window_t border = make(s, 0, top, w, h, 0xff3030);
        const xcb_rectangle_t ring[] = {{0, 0, uint16_t(w), line},
                                        {0, int16_t(h - line), uint16_t(w), line},
                                        {0, line, line, uint16_t(h - 2 * line)},
                                        {int16_t(w - line), line, line, uint16_t(h - 2 * line)}};
        xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                             XCB_CLIP_ORDERING_UNSORTED, border, 0, 0, std::size(ring), ring);
        make(s, 760, 390, 400, 300, 0x2040ff);
        for (xcb_window_t window : windows_)
            xcb_map_window(c_, window);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    ~OwnWindows() {
        for (xcb_window_t window : windows_)
            xcb_destroy_window(c_, window);
        xcb_disconnect(c_);
    }

  private:
    xcb_window_t make(const xcb_screen_t* s, int x, int y, int w, int h, uint32_t colour) {
        xcb_window_t window = xcb_generate_id(c_);
        uint32_t values[] = {colour, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, s->root, int16_t(x), int16_t(y),
                          uint16_t(w), uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        const char name[] = "_NET_WM_PID";
        auto* atom = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        uint32_t pid = uint32_t(getpid());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        std::free(atom);
        windows_.push_back(window);
        return window;
    }

    xcb_connection_t* c_;
    std::vector<xcb_window_t> windows_;
};

struct Figures {
    double median = 0, p99 = 0, longest = 0;  // round trips, ms
    double painted = 0, due = 0;              // the application's pictures
    double cpu = 0;                           // the recorder's processor seconds
    double serverShare = 0, proberShare = 0;  // % of the time on the recorders' processors
    double load = 0;                          // the system's load average at the end
    bench::Kept kept;
};

// Runs the clients, lets `record` start a recorder and say its process, measures `seconds`
// while it records, then lets `finish` stop it and return its movie.
Figures measure(int seconds, bool ownWindow, const std::function<pid_t()>& record,
                const std::function<std::filesystem::path()>& finish, bool engine = false) {
    Helper painter(recordedApplication);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::optional<OwnWindows> own;
    if (ownWindow)
        own.emplace();
    Helper prober(probe);
    std::unique_ptr<x11::KeptWindowPictures> kept;
    if (keepPicturesForOthers && !engine) {
        if (auto held = x11::KeptWindowPictures::hold())
            kept = std::move(held.value());
    }
    const pid_t recorder = record();
    // The recorder settles first: both start by opening their encoder.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    prober.mark();
    auto from = painter.mark();
    const double cpuFrom = recorder > 0 ? bench::processCpuSeconds(recorder) : 0;
    PlaceSampler places({xServer, prober.pid()}, bench::twoCores());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    auto shares = places.finish();
    auto trips = prober.finish();
    auto to = painter.mark();
    const double cpuTo = recorder > 0 ? bench::processCpuSeconds(recorder) : 0;
    auto movie = finish();
    Figures f;
    // The engine records in this process, where the looking ran too.
    f.cpu = cpuTo - cpuFrom - (recorder == getpid() ? places.lookingSeconds() : 0);
    f.serverShare = shares[0];
    f.proberShare = shares[1];
    f.load = testing::loadAverage();
    if (trips.size() == 3 && from.size() == 2 && to.size() == 2) {
        f.median = trips[0];
        f.p99 = trips[1];
        f.longest = trips[2];
        f.painted = to[0] - from[0];
        f.due = (to[1] - from[1]) * 60;
    }
    if (!movie.empty())
        f.kept = bench::countKept(movie);
    return f;
}

Figures withEngine(const std::filesystem::path& root, int seconds, bool ownWindow) {
    std::optional<CaptureEngine> engine;
    std::filesystem::path movie;
    auto f = measure(
        seconds, ownWindow,
        [&] {
            // Made after the clients' processes, and by a thread held to the two
            // processors, so its threads are held to them too.
            cpu_set_t before, two = bench::twoCores();
            sched_getaffinity(0, sizeof before, &before);
            sched_setaffinity(0, sizeof two, &two);
            CaptureEngine::Options options;
            options.recordingsRoot = root;
            options.log = [](std::string_view) {};
            engine.emplace(options);
            engine->refreshDisplays();
            engine->start(CaptureTarget::makeDisplay(engine->selectedDisplayID().value_or(0)),
                          false, false, false, false);
            sched_setaffinity(0, sizeof before, &before);
            movie = root / engine->currentSessionName().value_or("") / "capture.mov";
            return getpid();
        },
        [&]() -> std::filesystem::path {
            if (!engine->stop()) {
                std::fprintf(stderr, "engine: %s\n", engine->lastError().value_or("").c_str());
                return {};
            }
            return movie;
        },
        true);
    engine.reset();
    std::filesystem::remove_all(root);
    return f;
}

Figures withFfmpeg(const std::filesystem::path& folder, int seconds, bool ownWindow) {
    auto out = folder / "ffmpeg.mov";
    auto args = bench::ffmpegX11grab(std::getenv("DISPLAY"), 0, out);
    pid_t pid = -1;
    auto f = measure(
        seconds, ownWindow,
        [&] {
            pid = bench::startFfmpegOnTwoCores(args);
            return pid;
        },
        [&]() -> std::filesystem::path {
            // The tool finishes its movie when interrupted.
            kill(pid, SIGINT);
            int status = 0;
            waitpid(pid, &status, 0);
            return out;
        });
    return f;
}

Figures nothingRecording(int seconds, bool ownWindow) {
    return measure(
        seconds, ownWindow, [] { return pid_t(-1); }, [] { return std::filesystem::path(); });
}

void print(const char* name, bool own, const Figures& f, bool recorded = true) {
    std::printf("%-16s %-4s %9.3f %9.3f %9.1f %9.0f / %-6.0f", name, own ? "yes" : "no", f.median,
                f.p99, f.longest, f.painted, f.due);
    if (recorded) {
        std::printf(" %7llu / %-7llu %7.1f", static_cast<unsigned long long>(f.kept.kept),
                    static_cast<unsigned long long>(f.kept.shown), f.cpu);
    } else {
        std::printf(" %17s %7s", "", "");
    }
    std::printf(" %4.0f %4.0f %6.2f\n", f.serverShare, f.proberShare, f.load);
    std::fflush(stdout);
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int intArgument(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = intArgument(argc, argv, "--seconds", 20);
    int rounds = intArgument(argc, argv, "--rounds", 2);
    int loops = intArgument(argc, argv, "--load", 0);
    bool wholeScreen = false, apart = false;
    for (int i = 1; i < argc; ++i) {
        wholeScreen = wholeScreen || std::strcmp(argv[i], "--whole-screen") == 0;
        apart = apart || std::strcmp(argv[i], "--apart") == 0;
        keepPicturesForOthers =
            keepPicturesForOthers || std::strcmp(argv[i], "--kept-pictures") == 0;
    }
    if (wholeScreen)
        recordedApplication = paintWholeScreen;
    if (apart) {
        cpu_set_t all, rest, two = bench::twoCores();
        sched_getaffinity(0, sizeof all, &all);
        CPU_XOR(&rest, &all, &two);
        if (CPU_COUNT(&rest) > 0)
            clientCores = rest;
    }
    testing::PrivateXServer server("1920x1080x24");
    const std::filesystem::path folder = bench::useBenchDisplay(server, "capture_stall_bench");
    if (folder.empty())
        return 2;
    xServer = server.pid();
    if (clientCores)
        sched_setaffinity(xServer, sizeof *clientCores, &*clientCores);
    Load load(loops);
    std::printf(
        "1920x1080 at 60 frames a second, %d s a run, recorders on 2 processors, %s, %d busy "
        "loops; a round trip timed every 2 ms on average%s\n",
        seconds,
        clientCores ? "the X server and its clients on the others"
                    : "the X server and its clients on any",
        loops, keepPicturesForOthers ? "; pictures kept in every run" : "");
    std::printf("%-16s %-4s %9s %9s %9s %18s %17s %7s %4s %4s %6s\n", "recorder", "own",
                "median ms", "p99 ms", "max ms", "painted / due", "kept / shown", "cpu s", "X %",
                "pr %", "load");
    for (bool own : {false, true})
        print("nothing", own, nothingRecording(seconds, own), false);
    struct Summary {
        std::vector<double> median, p99, painted, kept;
        double longest = 0;
    };
    std::map<std::pair<bool, bool>, Summary> summary;  // (ours, own window)
    auto add = [&](bool ours, bool own, const Figures& f) {
        auto& s = summary[{ours, own}];
        s.median.push_back(f.median);
        s.p99.push_back(f.p99);
        s.painted.push_back(f.painted);
        s.kept.push_back(double(f.kept.kept));
        s.longest = std::max(s.longest, f.longest);
    };
    for (int round = 0; round < rounds; ++round) {
        for (bool own : {false, true}) {
            // Each recorder goes first in every other round, so whatever the run before
            // leaves behind (a warm or a fragmented server, the machine's other work as
            // it comes and goes) falls on both alike.
            for (bool ours : {round % 2 == 0, round % 2 != 0}) {
                Figures f = ours ? withEngine(folder / "Vellomark", seconds, own)
                                 : withFfmpeg(folder, seconds, own);
                print(ours ? "capture engine" : "ffmpeg x11grab", own, f);
                add(ours, own, f);
            }
        }
    }
    std::printf("\nmedians over %d rounds, engine / ffmpeg:\n", rounds);
    for (bool own : {false, true}) {
        const auto& a = summary[{true, own}];
        const auto& b = summary[{false, own}];
        std::printf(
            "own window %-3s  median %.2fx  p99 %.2fx  longest %.1f / %.1f ms  painted "
            "%.0f / %.0f  kept %.0f / %.0f\n",
            own ? "yes" : "no", medianOf(a.median) / medianOf(b.median),
            medianOf(a.p99) / medianOf(b.p99), a.longest, b.longest, medianOf(a.painted),
            medianOf(b.painted), medianOf(a.kept), medianOf(b.kept));
    }
    std::filesystem::remove_all(folder);
    return 0;
}
