#include "editor/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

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
    backgroundPool().start(std::move(work));
}

}  // namespace vm
