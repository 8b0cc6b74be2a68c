#include "ui/library/library_text.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vm {

QString libraryCountText(std::size_t count) {
    if (count == 0) {
        return QStringLiteral("Screen recorder");
    }
    return count == 1 ? QStringLiteral("1 recording") : QStringLiteral("%1 recordings").arg(count);
}

std::optional<QString> recordingSubtitle(const RecordingSession& session,
                                         const std::optional<QSizeF>& pixelSize) {
    QStringList parts;
    if (session.customName()) {
        parts << recordingDateText(session.createdAt());
    }
    if (pixelSize) {
        parts << QStringLiteral("%1×%2")
                     .arg(static_cast<long long>(pixelSize->width()))
                     .arg(static_cast<long long>(pixelSize->height()));
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QStringLiteral(" · "));
}

QSizeF PreviewLayout::videoSize(QSizeF video, QSizeF available) {
    const double vw = video.width(), vh = video.height();
    const double aw = available.width(), ah = available.height();
    if (vw > 1 && vh > 1) {
        const double boxHeight = ah >= 120 ? ah : 120;
        const double boxWidth = aw >= 760 ? 760 : std::max(aw, 160.0);
        const double scale = std::min(boxHeight / vh, boxWidth / vw);
        return {std::floor(vw * scale), std::floor(vh * scale)};
    }
    const double width = std::min(aw, 760.0);
    return {std::floor(width), std::floor(std::min(ah, width * 9.0 / 16.0))};
}

QSizeF PreviewLayout::available(const QScreen* screen) {
    if (!screen) {
        return {1296, 689};
    }
    QRect frame = screen->availableGeometry();
    return {0.9 * frame.width(), std::max(0.85 * frame.height() - 76.0, 200.0)};
}

double PreviewLayout::sheetWidth(QSizeF fitted, QSizeF available) {
    return std::min(std::max(available.width(), 460.0), std::max(fitted.width(), 460.0));
}

}  // namespace vm
