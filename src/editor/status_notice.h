#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QTimer;

namespace vm {

// The editor window's one status notice, shared by every part of the editor model: a flash
// shows for 2.2 s, a posted message until the next notice (or until a flash shown before it
// runs out); a newer notice replaces the one shown. Main thread.
class StatusNotice : public QObject {
    Q_OBJECT

  public:
    explicit StatusNotice(QObject* parent = nullptr);

    const std::optional<QString>& statusMessage() const { return message_; }
    // Shows `message` for 2.2 s.
    void flash(const QString& message);
    // Shows `message` (or nothing) until the next notice.
    void post(std::optional<QString> message);

  signals:
    void changed();

  private:
    std::optional<QString> message_;
    QTimer* timer_ = nullptr;
};

}  // namespace vm
