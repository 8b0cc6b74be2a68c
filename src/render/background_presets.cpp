#include "render/background_presets.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "image/pixels.h"

namespace vm {
namespace {

template <class Row>
const Row& rowOrFirst(std::span<const Row> rows, std::string_view id) {
    for (const Row& row : rows)
        if (row.id == id)
            return row;
    return rows.front();
}

GradientPreset meshPreset(std::string_view id, std::string_view name, Rgb base,
                          std::vector<MeshBlob> blobs) {
    return {id, name, {base}, true, std::move(blobs)};
}

// Remainder of a division by 1 that keeps the sign, as truncation gives it.
double truncatedFraction(double value) {
    return value - std::trunc(value);
}

// The ease of a smooth linear gradient, sampled into stops: the colour follows 3s² − 2s³
// along the axis instead of s.
constexpr int kSmoothStops = 24;

}  // namespace

std::span<const GradientPreset> GradientPreset::presets() {
    static const std::vector<GradientPreset> table{
        meshPreset("graphite", "Graphite", {0.1, 0.1, 0.12},
                   {{{0.22, 0.24, 0.34}, 0.22, 0.78, 0.75},
                    {{0.16, 0.14, 0.22}, 0.85, 0.3, 0.7},
                    {{0.05, 0.05, 0.06}, 0.6, 0.05, 0.6}}),
        meshPreset("midnight", "Midnight", {0.06, 0.05, 0.16},
                   {{{0.2, 0.12, 0.5}, 0.2, 0.8, 0.85},
                    {{0.35, 0.14, 0.48}, 0.85, 0.65, 0.7},
                    {{0.1, 0.2, 0.55}, 0.65, 0.15, 0.65}}),
        meshPreset("aurora", "Aurora", {0.04, 0.09, 0.14},
                   {{{0.1, 0.55, 0.5}, 0.18, 0.75, 0.8},
                    {{0.25, 0.2, 0.6}, 0.8, 0.7, 0.75},
                    {{0.15, 0.45, 0.35}, 0.55, 0.2, 0.6}}),
        meshPreset("sunset", "Sunset", {0.2, 0.06, 0.16},
                   {{{0.98, 0.42, 0.35}, 0.25, 0.3, 0.85},
                    {{0.95, 0.6, 0.3}, 0.85, 0.2, 0.7},
                    {{0.55, 0.16, 0.4}, 0.65, 0.85, 0.7}}),
        meshPreset("candy", "Candy", {0.14, 0.1, 0.24},
                   {{{0.95, 0.45, 0.7}, 0.2, 0.75, 0.8},
                    {{0.45, 0.55, 0.98}, 0.82, 0.6, 0.78},
                    {{0.7, 0.4, 0.95}, 0.55, 0.15, 0.62}}),
        meshPreset("ocean", "Ocean", {0.03, 0.1, 0.22},
                   {{{0.06, 0.32, 0.62}, 0.22, 0.72, 0.85},
                    {{0.1, 0.62, 0.66}, 0.82, 0.55, 0.72},
                    {{0.05, 0.22, 0.45}, 0.6, 0.12, 0.6}}),
        meshPreset("peach", "Peach", {0.99, 0.94, 0.9},
                   {{{0.99, 0.8, 0.72}, 0.22, 0.28, 0.85},
                    {{0.96, 0.86, 0.8}, 0.82, 0.35, 0.7},
                    {{0.99, 0.9, 0.82}, 0.55, 0.85, 0.7}}),
        meshPreset("mist", "Mist", {0.9, 0.92, 0.96},
                   {{{0.8, 0.86, 0.98}, 0.25, 0.72, 0.85},
                    {{0.88, 0.82, 0.96}, 0.8, 0.6, 0.72},
                    {{0.82, 0.9, 0.92}, 0.6, 0.15, 0.62}}),
    };
    return table;
}

const GradientPreset& GradientPreset::preset(std::string_view id) {
    return rowOrFirst(presets(), id);
}

QImage GradientPreset::makeImage(int width, int height) const {
    QImage image = image::makeColorImage(width, height, 0xff000000);
    if (image.isNull() || colors.empty())
        return image;
    QPainter painter(&image);
    if (!mesh.empty()) {
        painter.fillRect(image.rect(), colors.front().toQColor());
        const double longer = std::max(width, height);
        for (const MeshBlob& blob : mesh) {
            // Blob centres are measured upwards from the bottom edge.
            QRadialGradient disc(QPointF(blob.x * width, height - blob.y * height),
                                 blob.radius * longer);
            disc.setColorAt(0, blob.color.toQColor(1));
            disc.setColorAt(1, blob.color.toQColor(0));
            painter.fillRect(image.rect(), disc);
        }
        return image;
    }
    QLinearGradient ramp(QPointF(0, 0), vertical ? QPointF(0, height) : QPointF(width, height));
    for (size_t i = 0; i < colors.size(); ++i)
        ramp.setColorAt(colors.size() == 1 ? 0 : double(i) / double(colors.size() - 1),
                        colors[i].toQColor());
    painter.fillRect(image.rect(), ramp);
    return image;
}

std::vector<Rgb> GradientPreset::swatchColors() const {
    if (mesh.size() <= 1)
        return colors;
    std::vector<Rgb> swatch;
    for (const MeshBlob& blob : mesh)
        swatch.push_back(blob.color);
    return swatch;
}

std::span<const SolidPreset> SolidPreset::presets() {
    static const std::vector<SolidPreset> table{
        {"black", "Black", {0.05, 0.05, 0.06}}, {"charcoal", "Charcoal", {0.15, 0.15, 0.17}},
        {"navy", "Navy", {0.08, 0.12, 0.3}},    {"plum", "Plum", {0.28, 0.12, 0.32}},
        {"sand", "Sand", {0.9, 0.85, 0.75}},    {"white", "White", {0.97, 0.97, 0.98}},
    };
    return table;
}

const SolidPreset& SolidPreset::preset(std::string_view id) {
    return rowOrFirst(presets(), id);
}

std::span<const AnimatedPreset> AnimatedPreset::presets() {
    static const std::vector<AnimatedPreset> table{
        {"nebula", "Nebula", 0.72, 0.92, 0.55, 0.55, 1.0},
        {"tropic", "Tropic", 0.45, 0.6, 0.55, 0.6, 1.1},
        {"ember", "Ember", 0.98, 0.09, 0.62, 0.62, 0.9},
        {"twilight", "Twilight", 0.6, 0.8, 0.48, 0.45, 0.8},
    };
    return table;
}

const AnimatedPreset& AnimatedPreset::preset(std::string_view id) {
    return rowOrFirst(presets(), id);
}

Rgb AnimatedPreset::color(double hue, double sat, double bri) {
    double h = truncatedFraction(hue);
    if (h < 0)
        h += 1;
    const QColor c =
        QColor::fromHsvF(float(std::clamp(h, 0.0, 1.0)), float(std::clamp(sat, 0.0, 1.0)),
                         float(std::clamp(bri, 0.0, 1.0)));
    return {c.redF(), c.greenF(), c.blueF()};
}

QImage AnimatedPreset::image(double time, int width, int height) const {
    QImage image = image::makeColorImage(width, height, 0xff000000);
    if (image.isNull())
        return image;
    const double phase = truncatedFraction(0.02 * time * speed);
    const Rgb a = color(hueA + phase, sat, bri);
    const Rgb b = color(hueB + phase, sat, bri);
    const double diagonal = std::hypot(width, height);
    const double angle = 0.12 * time * speed;
    const double dx = diagonal * std::cos(angle), dy = diagonal * std::sin(angle);
    // The axis is given with y upwards; the image's rows run downwards.
    QLinearGradient ramp(QPointF(width / 2.0 - dx, height - (height / 2.0 - dy)),
                         QPointF(width / 2.0 + dx, height - (height / 2.0 + dy)));
    for (int i = 0; i <= kSmoothStops; ++i) {
        const double s = double(i) / kSmoothStops;
        const double k = s * s * (3 - 2 * s);
        ramp.setColorAt(
            s, Rgb{a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k}.toQColor());
    }
    QPainter painter(&image);
    painter.fillRect(image.rect(), ramp);
    return image;
}

}  // namespace vm
