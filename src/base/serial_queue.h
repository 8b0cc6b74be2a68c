#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/thread_name.h"

namespace vm {

// One worker thread that runs submitted work in order. The thread goes by the part of the
// queue's name after "com.vellomark." (its last 15 characters, all a thread's name holds), or
// by a name of its own. Destruction runs what is still queued, then joins. Any thread may
// submit.
class SerialQueue {
  public:
    explicit SerialQueue(std::string name);
    SerialQueue(std::string name, ThreadName threadName);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& name() const { return name_; }

    // Queues work and returns at once.
    void async(std::function<void()> work);
    // Queues work and waits until it has run. Must not be called from the queue itself.
    void sync(const std::function<void()>& work);
    // True when called from this queue's worker.
    bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

  private:
    void run();

    std::string name_;
    std::string threadName_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace vm
