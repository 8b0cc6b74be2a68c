#pragma once

// What the sound-and-picture tests read from a recording: when its first picture was taken,
// when a flash drawn at a known moment shows in the picture, and a track's sound and its
// level.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/monotonic_clock.h"
#include "capture/event_journal.h"
#include "media/audio_reader.h"
#include "media/video_decoder.h"
#include "platform/x11/x11_connection.h"
#include "support/x11_test_support.h"

namespace vm::testing {

// When the recording in `folder` took its first picture (monotonic seconds). It is taken on
// the grab thread after the start returned, later on a busy machine, and the event journal
// has its time as soon as it is taken. Nothing when it did not come within a minute.
inline std::optional<double> awaitFirstPicture(const std::filesystem::path& folder) {
    std::optional<double> first;
    eventually(
        [&] {
            auto journal = EventJournal::read(folder / EventJournal::kFileName);
            first = journal ? journal->zero : std::nullopt;
            return first.has_value();
        },
        std::chrono::seconds(60));
    return first;
}

// The brightness of a decoded picture at its centre (video-range luma).
inline int lumaAtCentre(const media::VideoFrame& frame) {
    media::ImageView v = frame.view();
    return v.data[0][(v.height / 2) * v.stride[0] + v.width / 2];
}

// When each flash first shows in the movie, in seconds.
inline std::vector<double> flashTimes(const std::filesystem::path& movie) {
    std::vector<double> times;
    auto decoder = media::VideoDecoder::open(movie);
    EXPECT_TRUE(decoder) << decoder.error().message;
    if (!decoder)
        return times;
    bool lit = false;
    for (;;) {
        auto frame = decoder->next();
        if (!frame || !*frame)
            break;
        bool bright = lumaAtCentre(**frame) > 128;
        if (bright && !lit)
            times.push_back((*frame)->pts());
        lit = bright;
    }
    return times;
}

// Whether a flash shows in what of a growing movie is on disk so far (a recording's movie
// reaches the disk fragment by fragment); false while nothing readable is there.
inline bool flashOnDisk(const std::filesystem::path& movie) {
    auto decoder = media::VideoDecoder::open(movie);
    if (!decoder)
        return false;
    for (;;) {
        auto frame = decoder->next();
        if (!frame || !*frame)
            return false;
        if (lumaAtCentre(**frame) > 128)
            return true;
    }
}

// Turns the window white and returns when the server did it (monotonic nanoseconds): a
// property changed with the same batch of requests is stamped with the server's time.
inline int64_t drawFlash(TestDesktop& desktop, xcb_window_t flash) {
    xcb_connection_t* c = desktop.c();
    uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, flash, XCB_CW_EVENT_MASK, &events);
    // Other tests' windows may have come up over the flash since the last one: raise it.
    uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, flash, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    uint32_t white = pixelOf(255, 255, 255);
    xcb_change_window_attributes(c, flash, XCB_CW_BACK_PIXEL, &white);
    xcb_clear_area(c, 0, flash, 0, 0, 0, 0);
    xcb_atom_t mark = desktop.connection().atom("VELLOMARK_FLASH");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, flash, mark, XCB_ATOM_CARDINAL, 32, 1, &white);
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        bool done = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
        uint32_t time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        std::free(event);
        if (done)
            return x11::serverTimeNs(time);
    }
    return monotonicNanoseconds();
}

// The sound of one track of a movie, mono, up to `seconds`.
inline std::vector<float> trackSound(const std::filesystem::path& movie, int track, double seconds,
                                     std::optional<int64_t>* endFrame) {
    std::vector<float> samples(size_t(seconds * 48000));
    auto reader = media::AudioReader::open(movie, {48000, 1}, track);
    EXPECT_TRUE(reader) << reader.error().message;
    if (!reader)
        return {};
    EXPECT_TRUE(reader->read(0, int64_t(samples.size()), samples.data()));
    *endFrame = reader->endFrame();
    return samples;
}

// The RMS level of [from, to) seconds of a track's sound.
inline double levelBetween(const std::vector<float>& samples, double from, double to) {
    size_t begin = size_t(std::max(0.0, from) * 48000);
    size_t end = std::min(samples.size(), size_t(std::max(0.0, to) * 48000));
    double sum = 0;
    for (size_t i = begin; i < end; ++i)
        sum += double(samples[i]) * samples[i];
    return end > begin ? std::sqrt(sum / double(end - begin)) : 0;
}

}  // namespace vm::testing
