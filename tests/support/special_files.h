#pragma once

// Things a folder can hold under a document's or a movie's name that are no regular files,
// made at test time, and a bound on how long a reader of one may take before the test
// calls it stuck.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vm::testing {

enum class SpecialFile { fifo, endlessDevice, folder };

struct SpecialFileCase {
    const char* name;
    SpecialFile kind;
    const char* mentions;  // how a clear error names what it found
};

inline const std::vector<SpecialFileCase>& specialFileCases() {
    static const std::vector<SpecialFileCase> cases = {
        {"a FIFO nobody writes", SpecialFile::fifo, "a pipe"},
        {"a link to /dev/zero", SpecialFile::endlessDevice, "a device"},
        {"a folder", SpecialFile::folder, "a folder"},
    };
    return cases;
}

// Puts a special file of `kind` at `path`, replacing what is there. False when it
// cannot be made.
inline bool makeSpecialFile(const std::filesystem::path& path, SpecialFile kind) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    switch (kind) {
        case SpecialFile::fifo:
            return ::mkfifo(path.c_str(), 0600) == 0;
        case SpecialFile::endlessDevice:
            std::filesystem::create_symlink("/dev/zero", path, error);
            return !error;
        case SpecialFile::folder:
            return std::filesystem::create_directory(path, error);
    }
    return false;
}

// While it lives, watches for a reader stuck on a FIFO: once `limit` has passed it keeps
// opening every FIFO in `fifos` for writing and closing it again, so a reader blocked on
// one sees its end and the test goes on instead of hanging. (A reader of an endless device
// is not let go: it runs until memory runs out.)
class StuckReaderRelease {
  public:
    StuckReaderRelease(std::chrono::seconds limit, std::vector<std::filesystem::path> fifos)
        : watcher_([this, limit, fifos = std::move(fifos)] {
              std::unique_lock lock(mutex_);
              if (wake_.wait_for(lock, limit, [this] { return stopped_; }))
                  return;
              fired_ = true;
              while (!wake_.wait_for(lock, std::chrono::milliseconds(50),
                                     [this] { return stopped_; })) {
                  for (const auto& fifo : fifos) {
                      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                      if (fd >= 0)
                          ::close(fd);
                  }
              }
          }) {}
    ~StuckReaderRelease() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        watcher_.join();
    }
    StuckReaderRelease(const StuckReaderRelease&) = delete;
    StuckReaderRelease& operator=(const StuckReaderRelease&) = delete;

    // Whether the limit passed before the watch ended.
    bool fired() {
        std::lock_guard lock(mutex_);
        return fired_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    bool fired_ = false;
    std::thread watcher_;
};

// Runs `work` here and says whether it came back within `limit`, releasing a reader stuck
// on one of `fifos` meanwhile (see StuckReaderRelease).
inline bool returnsWithin(std::chrono::seconds limit, const std::function<void()>& work,
                          std::vector<std::filesystem::path> fifos = {}) {
    StuckReaderRelease release(limit, std::move(fifos));
    work();
    return !release.fired();
}

}  // namespace vm::testing
