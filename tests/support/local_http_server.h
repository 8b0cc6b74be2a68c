#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace vm::testing {

// A real HTTP/1.1 server on 127.0.0.1 that answers every request with one canned
// response, or never answers (for time-outs). Runs on the thread that made it; records the
// request heads it received.
class LocalHttpServer {
  public:
    struct Response {
        int status = 200;
        QByteArray body;
        bool silent = false;  // accept the request, never answer
    };

    void respond(Response response) { response_ = std::move(response); }
    QUrl url(const QString& path) const {
        return QUrl(QString("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    const QList<QByteArray>& requests() const { return requests_; }

    // Listens and starts answering; call once the application object exists.
    void start() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto* buffer = new QByteArray;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    requests_ << *buffer;
                    if (response_.silent)
                        return;
                    socket->write("HTTP/1.1 " + QByteArray::number(response_.status) +
                                  " Answer\r\nContent-Type: application/json\r\nContent-Length: " +
                                  QByteArray::number(response_.body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + response_.body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                    delete buffer;
                    socket->deleteLater();
                });
            }
        });
    }

  private:
    QTcpServer server_;
    Response response_;
    QList<QByteArray> requests_;
};

}  // namespace vm::testing
