#include "app/single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace vm {

namespace {

constexpr int kWaitMs = 5000;
constexpr qint64 kMaxMessageBytes = 1 << 20;

QString displayTag() {
    QString display = qEnvironmentVariable("DISPLAY");
    display.replace('/', '_');
    return display.isEmpty() ? QStringLiteral("none") : display;
}

// The socket lives in a private folder where one exists; in /tmp anyone could make a
// socket of that name first, so every peer's user is checked as well.
bool peerIsThisUser(QLocalSocket* socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                     &credentials, &size) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

}  // namespace

QString SingleInstance::defaultSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + "/vellomark-" + displayTag() + ".socket";
    return QString("/tmp/vellomark-%1-%2.socket").arg(::getuid()).arg(displayTag());
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::Handover SingleInstance::handToRunningInstance(const QStringList& files) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kWaitMs) || !peerIsThisUser(&socket))
        return Handover::noInstance;
    QJsonObject message{{"open", QJsonArray::fromStringList(files)}};
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + "\n");
    if (!socket.waitForBytesWritten(kWaitMs))
        return Handover::noAnswer;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kWaitMs))
            return Handover::noAnswer;
    }
    return socket.readLine().trimmed() == "ok" ? Handover::handed : Handover::noAnswer;
}

bool SingleInstance::listen() {
    if (server_->listen(socketPath_))
        return true;
    // Another instance may have started listening a moment ago; only a socket nobody
    // answers on is left over from an instance that ended without removing it.
    QLocalSocket probe;
    probe.connectToServer(socketPath_);
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(socketPath_);
    return server_->listen(socketPath_);
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            const QJsonDocument document = QJsonDocument::fromJson(socket->readLine());
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            QStringList files;
            for (const QJsonValue& value : document.object().value("open").toArray()) {
                if (value.isString() && QDir::isAbsolutePath(value.toString()))
                    files << value.toString();
            }
            if (files.isEmpty())
                emit reopenRequested();
            else
                emit filesReceived(files);
        });
    }
}

}  // namespace vm
