#pragma once

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, a kill, Ctrl+C in a terminal) into
// a signal on the main thread, so that the application can stop and save a running
// recording before it quits instead of dying at once.

#include <QObject>

class QSocketNotifier;

namespace vm {

class TerminationWatcher : public QObject {
    Q_OBJECT

  public:
    // Installs the handlers; one watcher per process. Main thread.
    explicit TerminationWatcher(QObject* parent = nullptr);
    ~TerminationWatcher() override;

  signals:
    // Emitted on the main thread for every termination signal received.
    void terminationRequested(int signal);

  private:
    QSocketNotifier* notifier_;
};

}  // namespace vm
