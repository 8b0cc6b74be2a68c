#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "capture/mouse_tracker.h"

namespace vm {

// The event log of a running recording as it grows: "events.journal" in the recording
// folder, one text line per record, appended and written out at least once a second, so a
// recording cut short by a crash keeps its pointer, clicks, keys and cursors up to the
// last second. The file is locked (flock) while its writer lives, which tells the
// recovery at the next start a live recording from an orphaned one; the kernel drops the
// lock when the process dies. A normal stop writes "events.json" and removes the journal.
//
// Lines: "vellomark-journal 1", then "meta <pixelWidth> <pixelHeight> <scale>", "zero <t>"
// (the first frame's monotonic seconds), and in any order "s|c <t> <x> <y>" (pointer
// sample, click), "k <t> <text>", "shape <index> <w> <h> <hotX> <hotY> <base64 ARGB>",
// "cur <t> <index>". Raw monotonic times, video pixels. A last line without its line end
// (cut off by the crash) is ignored.
class EventJournal {
  public:
    static constexpr const char* kFileName = "events.journal";

    struct Meta {
        int64_t pixelWidth = 0;
        int64_t pixelHeight = 0;
        double scale = 1;
    };

    // Creates and locks the journal in `folder` and writes its head. Fails with the file
    // system's reason.
    static Result<std::unique_ptr<EventJournal>> create(const std::filesystem::path& folder,
                                                        const Meta& meta);
    ~EventJournal();
    EventJournal(const EventJournal&) = delete;
    EventJournal& operator=(const EventJournal&) = delete;

    // Appends records and hands them to the kernel (so they survive the process); every
    // fifth call also asks the disk to keep them. One thread at a time. Write errors are
    // kept quiet: the journal only backs up what the stop writes anyway.
    void append(std::optional<double> zero, const MouseTracker::Increment& increment);
    // Appends what `take` hands out (the first frame's time once known, and the tracker's
    // increment) once a second (every tenth of a second until the first frame's time is
    // written) on a thread of its own, "vellomark-jrnl", until stopAppending, which appends
    // once more and joins it.
    struct Batch {
        std::optional<double> zero;
        MouseTracker::Increment increment;
    };
    void startAppending(std::function<Batch()> take);
    void stopAppending();
    // Stops appending, unlocks and deletes the file.
    void remove();

    // What a journal holds, as the tracker recorded it.
    struct Contents {
        Meta meta;
        std::optional<double> zero;
        std::vector<TrackedPoint> samples;
        std::vector<TrackedPoint> clicks;
        std::vector<TrackedKey> keys;
        std::vector<CursorImage> shapes;  // index order; a gap stays an empty image
        std::vector<TrackedCursorChange> cursorTrack;
    };
    // Reads a journal; fails when the file cannot be read or has no head. Lines that do
    // not parse are skipped.
    static Result<Contents> read(const std::filesystem::path& file);
    // True while a live writer holds the journal's lock (this process or another).
    static bool inUse(const std::filesystem::path& file);

  private:
    EventJournal(std::filesystem::path path, int fd);

    std::filesystem::path path_;
    int fd_ = -1;
    bool zeroWritten_ = false;
    int appends_ = 0;

    std::function<Batch()> take_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vm
