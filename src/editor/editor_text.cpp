#include "editor/editor_text.h"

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

QString exportFileName(const std::optional<std::string>& customName, const std::string& folderName,
                       bool gif) {
    QString name;
    if (customName) {
        name = QString::fromStdString(*customName);
        name.replace(QLatin1Char('/'), QLatin1Char('-'));
        name += QLatin1Char(' ');
    }
    return name + QString::fromStdString(folderName) + (gif ? ".gif" : ".mp4");
}

}  // namespace vm
