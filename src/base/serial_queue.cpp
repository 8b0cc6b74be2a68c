#include "base/serial_queue.h"

#include <future>

#include "base/thread_name.h"

namespace vm {

namespace {

std::string ownPart(std::string_view name) {
    constexpr std::string_view kDomain = "com.vellomark.";
    if (name.starts_with(kDomain))
        name.remove_prefix(kDomain.size());
    return std::string(name);
}

}  // namespace

SerialQueue::SerialQueue(std::string name)
    : name_(std::move(name)), threadName_(ownPart(name_)), worker_([this] { run(); }) {}

SerialQueue::SerialQueue(std::string name, ThreadName threadName)
    : name_(std::move(name)), threadName_(threadName.c_str()), worker_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void SerialQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& work) {
    std::promise<void> done;
    async([&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

void SerialQueue::run() {
    nameCurrentThreadByTail(threadName_);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
        if (work_.empty())
            return;
        auto work = std::move(work_.front());
        work_.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

}  // namespace vm
