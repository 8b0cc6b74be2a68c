#pragma once

// Paints the whole screen of the X server of DISPLAY 60 times a second, each picture
// carrying its frame number (fixtures/frame_code.h) in the top-left corner over a
// background that changes every frame, on a thread of its own. Each frame is one request
// followed by a round trip, so the server puts every frame on the screen on its own. A
// frame that comes late is painted at once and the pace goes on from there: frames never
// follow each other faster than 60 a second, and a busy machine only makes them fewer.

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <xcb/xcb.h>

#include "base/monotonic_clock.h"
#include "fixtures/frame_code.h"

namespace vm::testing {

class FrameNumberPainter {
  public:
    explicit FrameNumberPainter(int framesPerSecond = 60)
        : thread_([this, framesPerSecond] { paint(framesPerSecond); }) {}
    ~FrameNumberPainter() { stop(); }
    FrameNumberPainter(const FrameNumberPainter&) = delete;
    FrameNumberPainter& operator=(const FrameNumberPainter&) = delete;

    void stop() {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }
    // Frames painted so far; the next one carries this number.
    uint32_t painted() const { return painted_; }
    // Whether the first frame is on the screen.
    bool showing() const { return painted_ > 0; }

  private:
    void paint(int framesPerSecond) {
        // Keeps its pace on a machine busy with other work where the test may raise it.
        setpriority(PRIO_PROCESS, id_t(gettid()), -10);
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return;
        }
        const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_window_t w = xcb_generate_id(c);
        uint32_t values[] = {0, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, s->width_in_pixels,
                          s->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, w);
        xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, w, 0, nullptr);
        media::BgraImage picture;
        picture.width = s->width_in_pixels;
        picture.height = s->height_in_pixels;
        picture.pixels.resize(size_t(picture.width) * picture.height * 4);
        const int64_t interval = 1'000'000'000 / framesPerSecond;
        int64_t next = monotonicNanoseconds();
        for (uint32_t n = 0; running_; ++n) {
            // A band of colour that moves and changes, so every frame differs all over.
            for (int y = 0; y < picture.height; ++y) {
                uint8_t shade = uint8_t((y + n * 5) % 160 + 40);
                uint8_t* row = picture.pixels.data() + size_t(y) * picture.width * 4;
                for (int x = 0; x < picture.width; ++x) {
                    row[x * 4 + 0] = shade;
                    row[x * 4 + 1] = uint8_t((x + n * 3) % 120 + 60);
                    row[x * 4 + 2] = uint8_t(n * 7);
                    row[x * 4 + 3] = 255;
                }
            }
            drawFrameCode(picture, n);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, gc, uint16_t(picture.width),
                          uint16_t(picture.height), 0, 0, 0, 24, uint32_t(picture.pixels.size()),
                          picture.pixels.data());
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            painted_ = n + 1;
            next = std::max(next + interval, monotonicNanoseconds() + interval);
            timespec wake{time_t(next / 1'000'000'000), long(next % 1'000'000'000)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
        }
        xcb_destroy_window(c, w);
        xcb_flush(c);
        xcb_disconnect(c);
    }

    std::atomic<bool> running_{true};
    std::atomic<uint32_t> painted_{0};
    std::thread thread_;
};

}  // namespace vm::testing
