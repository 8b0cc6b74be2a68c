#include "editor/editor_text.h"

#include <QList>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace vm {

double estimatedExportBytes(double longSide, double outputDuration, bool gif, int fps, bool hevc) {
    const double pixels = longSide * longSide * 9 * 0.0625;
    const double duration = std::max(outputDuration, 0.1);
    if (gif)
        return duration * pixels * std::min(fps, 18) * 0.08;
    const double bitRate = std::clamp(pixels * fps * (hevc ? 0.05 : 0.09), 8e6, 60e6);
    return duration * bitRate * 0.125;
}

QString byteString(double bytes) {
    // The C library's formatting, not Qt's: an exact half rounds to even there (0.5 MB reads
    // "~0 MB", 1.25 GB "~1.2 GB"), where Qt's own rounds it up.
    const double megabytes = bytes / 1e6;
    char text[64];
    if (megabytes >= 1000)
        std::snprintf(text, sizeof text, "~%.1f GB", megabytes / 1000);
    else
        std::snprintf(text, sizeof text, "~%.0f MB", megabytes);
    return QString::fromUtf8(text);
}

std::filesystem::path exportTargetWithExtension(std::filesystem::path chosen, bool gif) {
    const std::string extension = gif ? ".gif" : ".mp4";
    std::string typed = chosen.extension().string();
    std::transform(typed.begin(), typed.end(), typed.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (typed != extension)
        chosen += extension;
    return chosen;
}

namespace {

// The longest file name most Linux file systems take, in bytes of UTF-8.
constexpr qsizetype kMostNameBytes = 255;

// Characters a file name shows badly or misleadingly: control characters, and the marks,
// embeddings, overrides and isolates that turn the direction of the text after them (a
// name could then read as ending in another extension).
bool isUnwanted(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x061c || c == 0x200e || c == 0x200f ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

qsizetype utf8Bytes(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The text without unwanted characters and "/" made "-", cut after its last whole
// character that fits in `budget` bytes of UTF-8.
QString cleanName(const QString& text, qsizetype budget) {
    QString out;
    qsizetype bytes = 0;
    for (char32_t c : text.toUcs4()) {
        if (isUnwanted(c))
            continue;
        if (c == U'/')
            c = U'-';
        bytes += utf8Bytes(c);
        if (bytes > budget)
            break;
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

}  // namespace

QString exportFileName(const std::optional<std::string>& customName, const std::string& folderName,
                       bool gif) {
    const QString extension = gif ? QStringLiteral(".gif") : QStringLiteral(".mp4");
    const QString folder =
        cleanName(QString::fromStdString(folderName), kMostNameBytes - extension.size());
    QString name;
    if (customName) {
        const qsizetype room = kMostNameBytes - folder.toUtf8().size() - extension.size() - 1;
        if (room > 0)
            name = cleanName(QString::fromStdString(*customName), room) + QLatin1Char(' ');
    }
    return name + folder + extension;
}

}  // namespace vm
