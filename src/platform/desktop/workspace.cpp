#include "platform/desktop/workspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace vm::workspace {

namespace {

constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";
constexpr int kCallTimeoutMs = 2000;

QByteArray bytesOf(const std::filesystem::path& path) {
    return QByteArray::fromStdString(path.native());
}

// The file URI of the path's own bytes, percent-encoded. Not through QUrl, which reads
// its path as UTF-8 and would turn a byte that is none into U+FFFD, naming another file.
QString exactFileUri(const std::filesystem::path& file) {
    return QString::fromLatin1("file://" + QUrl::toPercentEncoding(bytesOf(file), "/"));
}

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
    call << QStringList{exactFileUri(file)} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

bool revealFile(const std::filesystem::path& file) {
    return showItemOverBus(file) || openFolder(file.parent_path());
}

bool openFolder(const std::filesystem::path& folder) {
    // A URL handed to the desktop is text: a name whose bytes do not survive that is
    // refused rather than opening whatever its spelling names.
    const QString name = QFile::decodeName(bytesOf(folder));
    if (QFile::encodeName(name) != bytesOf(folder))
        return false;
    return openUrl(QUrl::fromLocalFile(name));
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

bool openSoundSettings() {
    struct Program {
        const char* name;
        QStringList arguments;
    };
    const Program programs[] = {
        {"gnome-control-center", {"sound"}}, {"systemsettings", {"kcm_pulseaudio"}},
        {"cinnamon-settings", {"sound"}},    {"mate-volume-control", {"--page=input"}},
        {"pavucontrol", {"--tab=4"}},  // its fourth tab lists the input devices
    };
    for (const Program& program : programs) {
        const QString path = QStandardPaths::findExecutable(program.name);
        if (!path.isEmpty())
            return QProcess::startDetached(path, program.arguments);
    }
    return false;
}

}  // namespace vm::workspace
