#include "capture/synthetic_camera_source.h"

#include <ctime>

#include "base/monotonic_clock.h"
#include "base/thread_name.h"

namespace vm {

SyntheticCameraSource::SyntheticCameraSource(PixelSize size, int framesPerSecond)
    : size_(size), framesPerSecond_(framesPerSecond) {}

SyntheticCameraSource::~SyntheticCameraSource() {
    stop();
}

Result<void> SyntheticCameraSource::start(SerialQueue& queue, FrameHandler handler) {
    stop();
    running_ = true;
    thread_ = std::thread([this, &queue, handler = std::move(handler)] {
        nameCurrentThread("synthetic-cam");
        run(queue, handler);
    });
    return {};
}

void SyntheticCameraSource::stop() {
    running_ = false;
    if (thread_.joinable())
        thread_.join();
}

void SyntheticCameraSource::run(SerialQueue& queue, FrameHandler handler) {
    const int64_t interval = 1'000'000'000 / framesPerSecond_;
    int64_t next = monotonicNanoseconds();
    for (int n = 0; running_; ++n) {
        auto frame = std::make_shared<ScreenFrame>();
        frame->width = size_.width;
        frame->height = size_.height;
        frame->ptsNs = monotonicNanoseconds();
        frame->bgra.resize(size_t(size_.width) * size_.height * 4);
        for (int y = 0; y < size_.height; ++y) {
            for (int x = 0; x < size_.width; ++x) {
                uint8_t* p = frame->bgra.data() + (size_t(y) * size_.width + x) * 4;
                p[0] = uint8_t(x + n * 4);
                p[1] = uint8_t(y);
                p[2] = uint8_t(128 + n);
                p[3] = 255;
            }
        }
        queue.async([handler, frame] { handler(frame); });
        next += interval;
        timespec wake{time_t(next / 1'000'000'000), long(next % 1'000'000'000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
    }
}

}  // namespace vm
