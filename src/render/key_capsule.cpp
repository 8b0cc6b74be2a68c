#include "render/key_capsule.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "render/fonts.h"
#include "render/keystroke_row.h"

namespace vm {

std::optional<KeyCapsule> makeKeyCapsule(const std::string& text, double u) {
    const QString label = QString::fromStdString(text);
    const QFont font = composerFont(26 * u, FontWeight::medium);
    const QFontMetricsF metrics(font, &textMeasureDevice());
    // The line's own box (advance by ascent + descent), so every capsule of a row has the
    // same height whatever its letters.
    const double textW = metrics.horizontalAdvance(label);
    const double textH = metrics.ascent() + metrics.descent();
    const CapsuleSize size = capsuleSize(textW, textH, u);
    if (!size.valid())
        return std::nullopt;
    QImage image = makeTextImage(size.width, size.height);
    if (image.isNull())
        return std::nullopt;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.09f, 0.09f, 0.11f, 0.9f));
    painter.drawRoundedRect(QRectF(0, 0, size.width, size.height), size.radius, size.radius);
    painter.setBrush(Qt::NoBrush);
    const double line = std::max(u, 1.0);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.14f), line));
    painter.drawRoundedRect(QRectF(1, 1, size.width - 2, size.height - 2), size.radius,
                            size.radius);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The baseline sits descent above the bottom padding (rows run downwards).
    painter.drawText(QPointF(16 * u, size.height - (10 * u + metrics.descent())), label);
    painter.end();
    return KeyCapsule{image};
}

}  // namespace vm
