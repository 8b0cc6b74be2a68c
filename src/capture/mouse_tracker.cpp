#include "capture/mouse_tracker.h"

#include <algorithm>
#include <ctime>
#include <deque>

#include "base/monotonic_clock.h"
#include "base/thread_name.h"
#include "capture/capture_target.h"
#include "capture/key_description.h"
#include "platform/x11/input_monitor.h"
#include "platform/x11/x11_desktop.h"

namespace vm {

namespace {
constexpr int64_t kTickNs = 1'000'000'000 / 120;
}

MouseTracker::MouseTracker() = default;

MouseTracker::~MouseTracker() {
    stop();
}

void MouseTracker::start(const Rect& contentRect, Size videoSize,
                         std::optional<uint32_t> followWindow, bool captureKeys) {
    stop();
    {
        std::lock_guard lock(mutex_);
        contentRect_ = contentRect;
        pixelSize_ = videoSize;
        followWindow_ = followWindow;
        rawSamples_.clear();
        rawClicks_.clear();
        rawKeys_.clear();
        cursorShapes_.clear();
        cursorSigs_.clear();
        cursorTrack_.clear();
        lastCursorIndex_ = -1;
        taken_ = {};
    }
    running_ = true;
    sampler_ = std::thread([this] { run(); });
    shapes_ = std::thread([this] { runShapes(); });
    InputMonitor::Handlers handlers;
    handlers.onButton = [this](const ButtonPress& press) { click(press); };
    if (captureKeys)
        handlers.onKey = [this](const KeyPress& press) { keyPress(press); };
    auto monitor = InputMonitor::start(std::move(handlers));
    if (monitor)
        monitor_ = std::move(monitor.value());
}

void MouseTracker::stop() {
    monitor_.reset();
    running_ = false;
    if (sampler_.joinable())
        sampler_.join();
    if (shapes_.joinable())
        shapes_.join();
}

void MouseTracker::stopAt(double endTime) {
    stop();
    std::lock_guard lock(mutex_);
    const auto after = [endTime](const auto& entry) { return entry.t > endTime; };
    std::erase_if(rawSamples_, after);
    std::erase_if(rawClicks_, after);
    std::erase_if(rawKeys_, after);
    std::erase_if(cursorTrack_, after);
    // Images are listed as they are first seen, so those first seen later are the last.
    int shown = 0;
    for (const auto& change : cursorTrack_)
        shown = std::max(shown, change.index + 1);
    cursorShapes_.resize(size_t(shown));
    std::erase_if(cursorSigs_, [shown](const auto& entry) { return entry.second >= shown; });
    lastCursorIndex_ = cursorTrack_.empty() ? -1 : cursorTrack_.back().index;
}

namespace {

// Sleeps until the next tick of a fixed pace; a tick that is already late is not made
// up, so a stalled thread resumes at the pace instead of bursting.
void waitForTick(int64_t& next, int64_t interval) {
    next += interval;
    int64_t now = monotonicNanoseconds();
    if (next < now)
        next = now;
    timespec wake{time_t(next / 1'000'000'000), long(next % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
}

}  // namespace

// The pointer is asked for 120 times a second without waiting for each answer, so a
// busy X server delays the answers but not the pace; each sample keeps the time it was
// asked at.
void MouseTracker::run() {
    nameCurrentThread("vellomark-mouse");
    auto desktop = X11Desktop::open();
    if (!desktop)
        return;
    std::deque<std::pair<uint32_t, double>> asked;
    int64_t next = monotonicNanoseconds();
    while (running_) {
        asked.emplace_back((*desktop)->askPointer(), nanosecondsToSeconds(monotonicNanoseconds()));
        while (!asked.empty()) {
            bool backlog = asked.size() > kMaxPointerQuestions;
            auto answer = (*desktop)->takePointer(asked.front().first, backlog);
            if (!answer && !backlog)
                break;
            if (answer)
                record(*answer, asked.front().second);
            asked.pop_front();
        }
        waitForTick(next, kTickNs);
    }
    for (const auto& [ticket, time] : asked) {
        if (auto answer = (*desktop)->takePointer(ticket, true))
            record(*answer, time);
    }
}

void MouseTracker::record(Point pointer, double time) {
    std::lock_guard lock(mutex_);
    Point p = convertToVideo(pointer, contentRect_, pixelSize_, true);
    rawSamples_.push_back({time, p.x, p.y});
}

// The costly look-ups (the cursor image, the followed window's frame) run 30 times a
// second on a thread of their own.
void MouseTracker::runShapes() {
    nameCurrentThread("vellomark-curs");
    auto desktop = X11Desktop::open();
    if (!desktop)
        return;
    int64_t next = monotonicNanoseconds() + kTickNs * 3;
    waitForTick(next, kTickNs);
    while (running_) {
        sampleCursor(**desktop, nanosecondsToSeconds(monotonicNanoseconds()));
        followTheWindow(**desktop);
        waitForTick(next, kTickNs * 4);
    }
}

void MouseTracker::sampleCursor(X11Desktop& desktop, double now) {
    auto image = desktop.cursorImage();
    if (!image)
        return;
    uint64_t hash = cursorHash(*image);
    std::lock_guard lock(mutex_);
    int index = 0;
    if (auto known = cursorSigs_.find(hash); known != cursorSigs_.end()) {
        index = known->second;
    } else {
        index = int(cursorShapes_.size());
        cursorSigs_.emplace(hash, index);
        cursorShapes_.push_back(std::move(*image));
    }
    if (index == lastCursorIndex_)
        return;
    cursorTrack_.push_back({now, index});
    lastCursorIndex_ = index;
}

void MouseTracker::followTheWindow(X11Desktop& desktop) {
    std::optional<uint32_t> window;
    {
        std::lock_guard lock(mutex_);
        window = followWindow_;
    }
    if (!window)
        return;
    auto frame = desktop.frameOfWindow(*window);
    if (!frame || frame->width <= 1 || frame->height <= 1)
        return;
    std::lock_guard lock(mutex_);
    contentRect_ = *frame;
}

void MouseTracker::click(const ButtonPress& press) {
    std::lock_guard lock(mutex_);
    Point at{press.x, press.y};
    if (!pointInRect(at, contentRect_))
        return;
    Point p = convertToVideo(at, contentRect_, pixelSize_, false);
    rawClicks_.push_back({nanosecondsToSeconds(press.timeNs), p.x, p.y});
}

void MouseTracker::keyPress(const KeyPress& press) {
    auto text = describeKey(press);
    if (!text)
        return;
    std::lock_guard lock(mutex_);
    rawKeys_.push_back({nanosecondsToSeconds(press.timeNs), std::move(*text)});
}

std::vector<TrackedPoint> MouseTracker::collectSamples(double zeroTime, double duration) const {
    std::lock_guard lock(mutex_);
    return vm::collectSamples(rawSamples_, zeroTime, duration);
}

std::vector<TrackedPoint> MouseTracker::collectClicks(double zeroTime, double duration) const {
    std::lock_guard lock(mutex_);
    return vm::collectClicks(rawClicks_, zeroTime, duration);
}

std::optional<std::vector<TrackedKey>> MouseTracker::collectKeystrokes(double zeroTime,
                                                                       double duration) const {
    std::lock_guard lock(mutex_);
    return vm::collectKeystrokes(rawKeys_, zeroTime, duration);
}

std::optional<MouseTracker::Cursors> MouseTracker::collectCursors(double zeroTime,
                                                                  double duration) const {
    std::lock_guard lock(mutex_);
    auto track = collectCursorTrack(cursorTrack_, cursorShapes_.size(), zeroTime, duration);
    if (!track)
        return std::nullopt;
    return Cursors{cursorShapes_, std::move(*track)};
}

namespace {

template <class T>
std::vector<T> tail(const std::vector<T>& list, size_t& taken) {
    std::vector<T> rest(list.begin() + std::min(taken, list.size()), list.end());
    taken = list.size();
    return rest;
}

}  // namespace

MouseTracker::Increment MouseTracker::takeIncrement() {
    std::lock_guard lock(mutex_);
    Increment increment;
    increment.samples = tail(rawSamples_, taken_.samples);
    increment.clicks = tail(rawClicks_, taken_.clicks);
    increment.keys = tail(rawKeys_, taken_.keys);
    increment.firstShape = taken_.shapes;
    increment.shapes = tail(cursorShapes_, taken_.shapes);
    increment.cursorTrack = tail(cursorTrack_, taken_.cursorTrack);
    return increment;
}

}  // namespace vm
