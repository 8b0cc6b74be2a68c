#include "render/fonts.h"

#include <QFontInfo>
#include <QStringList>

#include "image/pixels.h"

namespace vm {
namespace {

// 72 dots per inch: a point is a pixel.
constexpr int kPointPerPixelDotsPerMeter = 2835;

}  // namespace

QFont composerFont(double pixelSize, FontWeight weight) {
    QFont font;
    font.setFamilies({"Inter", "DejaVu Sans"});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pixelSize > 0 ? pixelSize : 1);
    switch (weight) {
        case FontWeight::medium:
            font.setWeight(QFont::Medium);
            break;
        case FontWeight::semibold:
            font.setWeight(QFont::DemiBold);
            break;
        case FontWeight::bold:
            font.setWeight(QFont::Bold);
            break;
    }
    return font;
}

QString resolvedComposerFamily() {
    return QFontInfo(composerFont(20, FontWeight::medium)).family();
}

QImage makeTextImage(int width, int height) {
    QImage image = image::makeColorImage(width, height);
    if (image.isNull())
        return image;
    image.setDotsPerMeterX(kPointPerPixelDotsPerMeter);
    image.setDotsPerMeterY(kPointPerPixelDotsPerMeter);
    return image;
}

const QImage& textMeasureDevice() {
    static const QImage device = makeTextImage(1, 1);
    return device;
}

}  // namespace vm
