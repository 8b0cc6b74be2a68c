#include "image/desktop_picture.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace vm::image {
namespace {

constexpr int kHelperTimeoutMs = 1000;

// The trimmed standard output of a helper program, or nothing when it is missing, fails or
// hangs. Arguments go to the program as a list, never through a shell.
std::optional<QString> run(const QString& program, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForFinished(kHelperTimeoutMs)) {
        process.kill();
        process.waitForFinished(kHelperTimeoutMs);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::optional<QString> existingPicture(const std::optional<QString>& value) {
    if (!value)
        return std::nullopt;
    auto path = pictureFromSettingValue(*value);
    if (path && QFileInfo(*path).isFile())
        return path;
    return std::nullopt;
}

std::optional<QString> fromGsettings() {
    const auto scheme = run("gsettings", {"get", "org.gnome.desktop.interface", "color-scheme"});
    const bool dark = scheme && scheme->contains("prefer-dark");
    QList<QStringList> keys;
    if (dark)
        keys.append(QStringList{"org.gnome.desktop.background", "picture-uri-dark"});
    keys.append(QStringList{"org.gnome.desktop.background", "picture-uri"});
    keys.append(QStringList{"org.cinnamon.desktop.background", "picture-uri"});
    keys.append(QStringList{"org.mate.background", "picture-filename"});
    for (const QStringList& key : keys) {
        if (auto picture = existingPicture(run("gsettings", QStringList{"get"} + key)))
            return picture;
    }
    return std::nullopt;
}

std::optional<QString> fromXfconf() {
    const auto properties = run("xfconf-query", {"-c", "xfce4-desktop", "-l"});
    if (!properties)
        return std::nullopt;
    for (const QString& property : properties->split('\n')) {
        if (!property.endsWith("/last-image"))
            continue;
        if (auto picture = existingPicture(
                run("xfconf-query", {"-c", "xfce4-desktop", "-p", property.trimmed()})))
            return picture;
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> pictureFromSettingValue(const QString& value) {
    QString text = value.trimmed();
    if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
        text.back() == text.front())
        text = text.mid(1, text.size() - 2);
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith('/'))
        return text;
    const QUrl url(text);
    if (!url.isLocalFile())
        return std::nullopt;
    return url.toLocalFile();
}

std::optional<QString> desktopPicturePath() {
    if (auto picture = fromGsettings())
        return picture;
    return fromXfconf();
}

}  // namespace vm::image
