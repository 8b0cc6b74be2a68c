#include "runtime/background_pool.h"

#include <QThreadPool>

#include "base/call_queue.h"
#include "base/thread_name.h"

namespace vm {

namespace {

// The work waits in a queue of our own and the pool's task captures nothing, so a
// ThreadSanitizer build sees the hand-over (see CallQueue).
CallQueue& toBackground() {
    static CallQueue calls;
    return calls;
}

}  // namespace

QThreadPool& backgroundPool() {
    static QThreadPool pool;
    return pool;
}

void runInBackground(std::function<void()> work) {
    toBackground().put(std::move(work), [] {
        backgroundPool().start([] {
            nameBackgroundThread();
            toBackground().runOldest();
        });
    });
}

void nameBackgroundThread() {
    nameCurrentThread("background");
}

}  // namespace vm
