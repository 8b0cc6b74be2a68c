// Writes the installed icons (PNG sizes and SVG) from the drawn brand mark, and the
// AppStream metainfo with its releases from the release notes, so both have one source.
//
// make_desktop_files <output folder> <metainfo template>

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <cstdio>

#include "models/release_notes.h"
#include "ui/kit/brand_mark.h"

namespace {

constexpr const char* kIconName = "app.vellomark.Vellomark";
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

bool write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString releasesXml() {
    QString xml;
    const QLocale english(QLocale::English);
    for (const vm::ReleaseNote& note : vm::ReleaseNotes::all()) {
        const QDate date = english.toDate(QString::fromStdString(note.date), "d MMMM yyyy");
        xml +=
            QString("    <release version=\"%1\" date=\"%2\">\n      <description>\n        <ul>\n")
                .arg(QString::fromStdString(note.version), date.toString(Qt::ISODate));
        for (const std::string& highlight : note.highlights)
            xml += "          <li>" + QString::fromStdString(highlight).toHtmlEscaped() + "</li>\n";
        xml += "        </ul>\n      </description>\n    </release>\n";
    }
    return xml;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: make_desktop_files <output folder> <metainfo template>\n", stderr);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    for (int size : kSizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ok = ok && vm::BrandMark::appIcon(size).save(&buffer, "PNG") &&
             write(QString("%1/icons/hicolor/%2x%2/apps/%3.png").arg(out).arg(size).arg(kIconName),
                   png);
    }
    ok = ok && write(QString("%1/icons/hicolor/scalable/apps/%2.svg").arg(out, kIconName),
                     vm::BrandMark::appIconSvg());

    QFile templateFile(QString::fromLocal8Bit(argv[2]));
    ok = ok && templateFile.open(QIODevice::ReadOnly);
    const QString metainfo =
        QString::fromUtf8(templateFile.readAll()).replace("@RELEASES@", releasesXml());
    ok = ok && write(QString("%1/%2.metainfo.xml").arg(out, kIconName), metainfo.toUtf8());
    if (!ok)
        std::fputs("make_desktop_files: could not write the desktop files\n", stderr);
    return ok ? 0 : 1;
}
