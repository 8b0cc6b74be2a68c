#include "editor/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include "base/call_queue.h"
#include "base/thread_name.h"

namespace vm {

namespace {

// The work waits in queues of our own and Qt carries only a wake-up that captures nothing,
// so a ThreadSanitizer build sees the hand-over (see CallQueue).
// Never destroyed: calls still waiting when the event loop has ended hold pictures, fonts
// and models' leftovers, which must not be destroyed once the application object is gone.
CallQueue& toMain() {
    static auto* calls = new CallQueue;
    return *calls;
}

CallQueue& toBackground() {
    static CallQueue calls;
    return calls;
}

}  // namespace

void postToMain(std::function<void()> work) {
    // The application object outlives every model, so the call is never posted to a
    // destroyed receiver.
    toMain().put(std::move(work), [] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { toMain().runOldest(); }, Qt::QueuedConnection);
    });
}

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
