#include "platform/desktop/login_item.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace vm {
namespace {

// The Exec key's quoting: the path in double quotes, with `"`, `` ` ``, `$` and `\`
// escaped, so a path with spaces or shell characters starts exactly that file.
QString quotedExec(const QString& program) {
    QString quoted;
    for (QChar c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return '"' + quoted + '"';
}

}  // namespace

LoginItem::LoginItem(std::filesystem::path entryFile, QString program)
    : entryFile_(std::move(entryFile)), program_(std::move(program)) {}

std::filesystem::path LoginItem::defaultEntryFile() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::filesystem::path(config.toStdString()) / "autostart" / "vellomark.desktop";
}

LoginItem LoginItem::forApplication() {
    return LoginItem(defaultEntryFile(), QCoreApplication::applicationFilePath());
}

QString LoginItem::entryText() const {
    // Values come from our own binary's path; a line break in it would start a new key,
    // so it is replaced.
    QString exec = quotedExec(program_);
    exec.replace('\n', ' ').replace('\r', ' ');
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Vellomark\n"
               "Comment=Screen recordings that look produced\n"
               "Exec=%1\n"
               "Icon=vellomark\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(exec);
}

bool LoginItem::isEnabled() const {
    const QString file = QString::fromStdString(entryFile_.string());
    if (!QFile::exists(file))
        return false;
    QSettings entry(file, QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    if (entry.value("Hidden").toString().trimmed().toLower() == "true")
        return false;
    return entry.value("X-GNOME-Autostart-enabled", "true").toString().trimmed().toLower() !=
           "false";
}

bool LoginItem::enable() const {
    const QString file = QString::fromStdString(entryFile_.string());
    if (!QDir().mkpath(QString::fromStdString(entryFile_.parent_path().string())))
        return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(entryText().toUtf8());
    return out.commit();
}

bool LoginItem::disable() const {
    const QString file = QString::fromStdString(entryFile_.string());
    return !QFile::exists(file) || QFile::remove(file);
}

}  // namespace vm
