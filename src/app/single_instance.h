#pragma once

// One running instance per user and display: a second launch hands its files (or a plain
// reopen request) to the first over a local socket and ends, as a launcher would do with a
// running application. Main thread.

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace vm {

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    // "$XDG_RUNTIME_DIR/vellomark-<display>.socket" (a folder only the user can enter), else
    // "/tmp/vellomark-<uid>-<display>.socket".
    static QString defaultSocketPath();

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);

    enum class Handover { handed, noInstance, noAnswer };
    // Sends the files (absolute paths; none asks for a reopen) to a running instance and
    // waits up to 5 s for its receipt. noInstance when none listens.
    Handover handToRunningInstance(const QStringList& files);

    // Becomes the running instance. A socket left by an instance that died is replaced.
    // False when the socket cannot be made or another instance has just started listening
    // (then hand over to it).
    bool listen();

  signals:
    // A later launch asked to open these files (in the order given).
    void filesReceived(const QStringList& files);
    // A later launch without files: show the application.
    void reopenRequested();

  private:
    void accept();

    QString socketPath_;
    QLocalServer* server_;
};

}  // namespace vm
