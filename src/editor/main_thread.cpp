#include "editor/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include "base/thread_name.h"

namespace vm {

void postToMain(std::function<void()> work) {
    // The application object outlives every model, so the call is never posted to a
    // destroyed receiver.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

QThreadPool& backgroundPool() {
    static QThreadPool pool;
    return pool;
}

void runInBackground(std::function<void()> work) {
    backgroundPool().start([work = std::move(work)] {
        nameBackgroundThread();
        work();
    });
}

void nameBackgroundThread() {
    nameCurrentThread("background");
}

}  // namespace vm
