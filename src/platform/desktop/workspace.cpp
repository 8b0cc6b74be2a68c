#include "platform/desktop/workspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace vm::workspace {

namespace {

constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";
constexpr int kCallTimeoutMs = 2000;

bool showItemOverBus(const std::filesystem::path& file) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Asking first avoids starting a service activation that cannot succeed.
    const auto* names = bus.interface();
    if (!names || !names->isServiceRegistered(kFileManagerService).value()) {
        const auto activatable = names ? names->activatableServiceNames().value() : QStringList();
        if (!activatable.contains(kFileManagerService))
            return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        kFileManagerService, "/org/freedesktop/FileManager1", kFileManagerService, "ShowItems");
    const QString uri =
        QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
    call << QStringList{uri} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

bool revealFile(const std::filesystem::path& file) {
    return showItemOverBus(file) || openFolder(file.parent_path());
}

bool openFolder(const std::filesystem::path& folder) {
    return openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

bool openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool openDesktopSettings() {
    for (const char* program : {"gnome-control-center", "systemsettings", "xfce4-settings-manager",
                                "mate-control-center", "cinnamon-settings", "lxqt-config"}) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty())
            return QProcess::startDetached(path, {});
    }
    return false;
}

}  // namespace vm::workspace
