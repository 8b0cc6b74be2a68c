#pragma once

// The event log of one recording ("events.json"): the picture size, scale, duration and
// date of the recording, and what the pointer and keyboard did while it ran. Written
// once when a recording stops (or a movie is imported), read whole when it is opened.
//
// Times are seconds from the first frame of "capture.mov"; positions are pixels of that
// movie's picture with the origin at the top left and y growing downwards.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/error.h"
#include "base/json_coder.h"

namespace vm {

struct SessionMeta {
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    double scale = 1;  // pixels per point of the captured screen; 1 for an imported movie
    double duration = 0;
    Date createdAt;  // when the recording stopped or the movie was imported
    // First screen frame minus first webcam frame, both on one clock; only with "camera.mov".
    std::optional<double> cameraDelay;

    static SessionMeta decode(const json::ObjectReader& r);
    // Non-finite numbers are mended first (see EventsFile), so this never fails.
    void encode(json::ObjectWriter& w) const;
    bool operator==(const SessionMeta&) const = default;
};

struct MouseSample {
    double t = 0;
    double x = 0;
    double y = 0;

    static MouseSample decode(const json::ObjectReader& r);
    void encode(json::ObjectWriter& w) const;
    bool operator==(const MouseSample&) const = default;
};

struct ClickEvent {
    double t = 0;
    double x = 0;
    double y = 0;

    static ClickEvent decode(const json::ObjectReader& r);
    void encode(json::ObjectWriter& w) const;
    bool operator==(const ClickEvent&) const = default;
};

struct KeyEvent {
    double t = 0;
    std::string text;  // the keystroke as shown: modifier glyphs, then the key

    static KeyEvent decode(const json::ObjectReader& r);
    void encode(json::ObjectWriter& w) const;
    bool operator==(const KeyEvent&) const = default;
};

// From `t` on, the cursor image `cursorShapes[shape]` was showing.
struct CursorSample {
    double t = 0;
    std::int64_t shape = 0;

    static CursorSample decode(const json::ObjectReader& r);
    void encode(json::ObjectWriter& w) const;
    bool operator==(const CursorSample&) const = default;
};

struct CursorShape {
    std::string file;  // relative to the recording folder: "cursors/<index>.png"
    std::int64_t pxW = 0;
    std::int64_t pxH = 0;
    double ptW = 0;
    double ptH = 0;
    double hotX = 0;  // hot spot in points from the image's top-left corner
    double hotY = 0;

    static CursorShape decode(const json::ObjectReader& r);
    // Non-finite numbers are written as 0, so this never fails.
    void encode(json::ObjectWriter& w) const;
    bool operator==(const CursorShape&) const = default;
};

struct EventsFile {
    static constexpr const char* kFileName = "events.json";
    // The longest log read: over two days of pointer samples at 120 a second. Anything
    // longer is no log of ours, and holding it would cost several times its size.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

    SessionMeta meta;
    std::vector<MouseSample> samples;  // in time order
    std::vector<ClickEvent> clicks;    // in time order
    // Both present or both absent: absent when no cursor image was collected.
    std::optional<std::vector<CursorShape>> cursorShapes;
    std::optional<std::vector<CursorSample>> cursorTrack;
    std::optional<std::vector<KeyEvent>> keystrokes;  // absent when no key was recorded

    // How far a log's duration may run past its movie's (a frame or two, the last
    // stretch of sound) before it is no longer believed.
    static constexpr double kMovieSlack = 0.5;

    // Bounds the log by its movie, `movieDuration` seconds as the movie itself says: a log
    // claiming more than kMovieSlack past that (or a duration that is not a number) is
    // trimmed to the movie, its duration becoming the movie's and the events after that
    // dropped. A log within the slack, or shorter, stays as it is; so does every log when
    // `movieDuration` is not a positive number.
    void trimToMovie(double movieDuration);

    // The length a recording is opened with, from its log's `loggedDuration` and its movie's
    // own length (absent when the movie could not be read), by the rule of trimToMovie: the
    // movie's where the log runs more than kMovieSlack past it, the log's otherwise.
    static double durationWithin(double loggedDuration, std::optional<double> movieDuration);

    static EventsFile decode(const json::ObjectReader& r);
    // Writes the log even when a number in it is not finite, so a recording is never
    // lost to one bad pointer reading: event records (samples, clicks, keystrokes,
    // cursor track entries) holding one are left out; in the meta a bad `scale` becomes
    // 1, a bad `duration` the time of the last event kept (0 without events), a bad
    // `createdAt` 0 and a bad `cameraDelay` absent; cursor shapes keep their place with
    // the bad number written as 0, since the track refers to them by position.
    void encode(json::ObjectWriter& w) const;
    bool operator==(const EventsFile&) const = default;

    // fromJson and loadMeta live beside the quick reader they go through
    // (events_json_reader.cpp), which itself builds on these types.
    // Decodes the text of "events.json". Malformed JSON, a missing or mistyped required
    // member or a fraction in an integer member is an error; unknown members are ignored.
    static Result<EventsFile> fromJson(std::string_view text);
    // Compact JSON text; never fails (see encode).
    std::string toJson() const;

    // Reads and decodes a whole file. Never writes: a damaged file stays as it is. A file
    // over kMaxFileBytes, or anything but a regular file, is an error at once.
    static Result<EventsFile> load(const std::filesystem::path& file);
    // Reads only the meta: the file is read from its start until the meta's end (within the
    // first piece for a log of ours, however long), and nothing after it is decoded, so
    // damage there goes unseen. An error when the meta is missing or does not decode.
    static Result<SessionMeta> loadMeta(const std::filesystem::path& file);
    // Replaces the file whole (temporary file, flush, rename), so an interrupted save
    // keeps the previous file and a reader never sees a torn one. Any thread.
    Result<void> save(const std::filesystem::path& file) const;
};

}  // namespace vm
