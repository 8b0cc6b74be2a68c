#pragma once

// The activity log: one rolling plain-text file of the newest 300 lines, each stamped
// with the local time ("03-09 14:05:07  recording started — …"). The capture engine,
// the recording flow, the export and the narration recorder write to it; the bug report
// reads the newest lines. There are no levels and no console output.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/serial_queue.h"

namespace vm {

class ActivityLog {
  public:
    static constexpr const char* kFileName = "diagnostics.log";
    static constexpr std::size_t kMaxLines = 300;

    // A log kept in `folder` / "diagnostics.log". The folder is made (with its parents) on
    // the first write; when that fails every write fails silently.
    explicit ActivityLog(std::filesystem::path folder);
    ActivityLog(const ActivityLog&) = delete;
    ActivityLog& operator=(const ActivityLog&) = delete;

    // Stamps the message with the current local time on the calling thread and returns at
    // once; the log's own queue then appends it and rewrites the file whole. Lines reach
    // the file in the order the calls reached the queue. Any thread; never fails.
    void log(std::string_view message);

    // The newest `lines` lines, oldest first, joined by line feeds (all when there are
    // fewer; empty for 0). Reads the file; when it cannot, the lines logged in this
    // process. Any thread except the log's own queue; never fails.
    std::string recent(std::size_t lines) const;

    // Waits until every line logged before the call is in the file (or its write failed).
    void flush() const;

    // "MM-dd HH:mm:ss", two blanks, then the message unchanged.
    static std::string line(Date at, std::string_view message);

    const std::filesystem::path& file() const { return file_; }

  private:
    void append(std::string line);

    std::filesystem::path folder_;
    std::filesystem::path file_;
    // The lines now in the file, oldest first; touched only on queue_. A message holding a
    // line feed is one entry here but two lines in the file, and two after a relaunch.
    std::vector<std::string> buffer_;
    bool loaded_ = false;
    // Declared last so it drains and stops before the state it works on goes away.
    mutable SerialQueue queue_{"com.vellomark.diagnostics"};
};

// The process-wide activity log in paths::applicationSupport(), made on first use and
// kept for the life of the process. A process that ends without exit handlers (the
// application, see endProcess) calls flush() last, so that lines still queued are written.
struct Diagnostics {
    static ActivityLog& shared();
    static void log(std::string_view message) { shared().log(message); }
    static std::string recent(std::size_t lines) { return shared().recent(lines); }
};

}  // namespace vm
