#include "render/background_image.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "image/blur.h"
#include "image/desktop_picture.h"
#include "image/pixels.h"
#include "render/background_presets.h"

namespace vm {
namespace {

constexpr double kBlurThreshold = 0.5;

QImage fallback(int width, int height) {
    return GradientPreset::preset(kDefaultGradientId).makeImage(width, height);
}

QImage solidImage(const Rgb& color, int width, int height) {
    return image::makeColorImage(width, height, color.toQColor().rgba());
}

}  // namespace

QImage loadFilledImage(const QString& path, int width, int height, double blur) {
    if (width < 1 || height < 1)
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return {};
    const double scale =
        std::max(double(width) / picture.width(), double(height) / picture.height());
    const double scaledW = picture.width() * scale, scaledH = picture.height() * scale;
    // The scaled picture, centred on the canvas, usually overflows one axis. With a blur the
    // pixels just beyond the canvas still feed its edge, so draw a margin of 3 sigma of them
    // (as far as the picture reaches) and blur with edges repeated at that extent.
    const double reach = blur > kBlurThreshold ? std::ceil(3 * blur) : 0;
    const double marginX = std::min(reach, std::floor((scaledW - width) / 2));
    const double marginY = std::min(reach, std::floor((scaledH - height) / 2));
    QImage work =
        image::makeColorImage(width + 2 * int(marginX), height + 2 * int(marginY), 0xff000000);
    {
        QPainter painter(&work);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(marginX - (scaledW - width) / 2, marginY - (scaledH - height) / 2,
                                 scaledW, scaledH),
                          picture.convertToFormat(image::kColorFormat));
    }
    if (blur > kBlurThreshold)
        image::gaussianBlur(work, blur);
    if (marginX == 0 && marginY == 0)
        return work;
    return work.copy(int(marginX), int(marginY), width, height);
}

QImage makeBackgroundImage(const BackgroundChoice& choice, int width, int height, double blur) {
    using Kind = BackgroundChoice::Kind;
    switch (choice.kind) {
        case Kind::gradient:
            return GradientPreset::preset(choice.payload).makeImage(width, height);
        case Kind::solid:
            return solidImage(SolidPreset::preset(choice.payload).color, width, height);
        case Kind::animated:
            return AnimatedPreset::preset(choice.payload).image(0, width, height);
        case Kind::image: {
            QImage picture =
                loadFilledImage(QString::fromStdString(choice.payload), width, height, blur);
            return picture.isNull() ? fallback(width, height) : picture;
        }
        case Kind::wallpaper: {
            const auto path = image::desktopPicturePath();
            QImage picture = path ? loadFilledImage(*path, width, height, blur) : QImage();
            return picture.isNull() ? fallback(width, height) : picture;
        }
        case Kind::none:
            break;
    }
    return solidImage({0, 0, 0}, width, height);
}

std::vector<Rgb> swatchColors(const BackgroundChoice& choice) {
    using Kind = BackgroundChoice::Kind;
    switch (choice.kind) {
        case Kind::gradient:
            return GradientPreset::preset(choice.payload).swatchColors();
        case Kind::solid:
            return {SolidPreset::preset(choice.payload).color};
        case Kind::animated:
            return {{0.2, 0.14, 0.42}, {0.42, 0.18, 0.4}};
        case Kind::wallpaper:
            return {{0.2, 0.22, 0.28}, {0.1, 0.11, 0.14}};
        case Kind::image:
            return {{0.16, 0.16, 0.18}, {0.08, 0.08, 0.09}};
        case Kind::none:
            break;
    }
    return {{0, 0, 0}};
}

}  // namespace vm
