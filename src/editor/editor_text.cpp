#include "editor/editor_text.h"

#include <algorithm>
#include <cmath>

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
    const double megabytes = bytes / 1e6;
    if (megabytes >= 1000)
        return QString::asprintf("~%.1f GB", megabytes / 1000);
    return QString::asprintf("~%.0f MB", megabytes);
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
