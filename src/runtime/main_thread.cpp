#include "runtime/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "base/call_queue.h"

namespace vm {

namespace {

// The work waits in a queue of our own and Qt carries only a wake-up that captures nothing,
// so a ThreadSanitizer build sees the hand-over (see CallQueue).
// Never destroyed: calls still waiting when the event loop has ended hold pictures, fonts
// and models' leftovers, which must not be destroyed once the application object is gone.
CallQueue& toMain() {
    static auto* calls = new CallQueue;
    return *calls;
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

}  // namespace vm
