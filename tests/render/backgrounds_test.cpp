#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

#include "image/desktop_picture.h"
#include "models/background_choice.h"
#include "render/background_image.h"
#include "render/background_presets.h"

namespace vm {
namespace {

void expectColor(QRgb actual, const Rgb& expected, int tolerance) {
    EXPECT_NEAR(qRed(actual), 255 * expected.r, tolerance);
    EXPECT_NEAR(qGreen(actual), 255 * expected.g, tolerance);
    EXPECT_NEAR(qBlue(actual), 255 * expected.b, tolerance);
    EXPECT_EQ(qAlpha(actual), 255);
}

TEST(BackgroundPresets, TablesFollowTheStoredIdentifiersAndFallBackToTheirFirstRow) {
    ASSERT_EQ(GradientPreset::presets().size(), kGradientPresetIds.size());
    for (size_t i = 0; i < kGradientPresetIds.size(); ++i)
        EXPECT_EQ(GradientPreset::presets()[i].id, kGradientPresetIds[i]);
    ASSERT_EQ(SolidPreset::presets().size(), kSolidPresetIds.size());
    for (size_t i = 0; i < kSolidPresetIds.size(); ++i)
        EXPECT_EQ(SolidPreset::presets()[i].id, kSolidPresetIds[i]);
    ASSERT_EQ(AnimatedPreset::presets().size(), kAnimatedPresetIds.size());
    for (size_t i = 0; i < kAnimatedPresetIds.size(); ++i)
        EXPECT_EQ(AnimatedPreset::presets()[i].id, kAnimatedPresetIds[i]);
    EXPECT_EQ(GradientPreset::preset("no such").id, "graphite");
    EXPECT_EQ(SolidPreset::preset("Navy").id, "black") << "exact match only";
    EXPECT_EQ(AnimatedPreset::preset("").id, "nebula");
    EXPECT_EQ(GradientPreset::preset("ocean").name, "Ocean");
}

TEST(BackgroundPresets, SwatchesOfEveryKindOfChoice) {
    struct Case {
        BackgroundChoice choice;
        std::vector<Rgb> colors;
    };
    const Case cases[] = {
        {BackgroundChoice::gradient("unknown"),
         {{0.22, 0.24, 0.34}, {0.16, 0.14, 0.22}, {0.05, 0.05, 0.06}}},
        {BackgroundChoice::gradient("mist"),
         {{0.8, 0.86, 0.98}, {0.88, 0.82, 0.96}, {0.82, 0.9, 0.92}}},
        {BackgroundChoice::solid("navy"), {{0.08, 0.12, 0.3}}},
        {BackgroundChoice::animated("anything"), {{0.2, 0.14, 0.42}, {0.42, 0.18, 0.4}}},
        {BackgroundChoice::wallpaper(), {{0.2, 0.22, 0.28}, {0.1, 0.11, 0.14}}},
        {BackgroundChoice::image("/x.png"), {{0.16, 0.16, 0.18}, {0.08, 0.08, 0.09}}},
        {BackgroundChoice::none(), {{0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.payload);
        EXPECT_EQ(swatchColors(c.choice), c.colors);
    }
}

// The mesh gradient at a point, composited as the blobs are painted: each blob's alpha falls
// linearly from 1 at its centre to 0 at its radius.
Rgb meshColorAt(const GradientPreset& p, double x, double yUp, int w, int h) {
    Rgb c = p.colors.front();
    for (const MeshBlob& blob : p.mesh) {
        const double d = std::hypot(x - blob.x * w, yUp - blob.y * h);
        const double a = std::max(0.0, 1 - d / (blob.radius * std::max(w, h)));
        c = {blob.color.r * a + c.r * (1 - a), blob.color.g * a + c.g * (1 - a),
             blob.color.b * a + c.b * (1 - a)};
    }
    return c;
}

TEST(BackgroundImages, MeshGradientsPaintTheirBlobsMeasuredFromTheBottom) {
    const int w = 320, h = 200;
    for (std::string_view id : {"midnight", "sunset", "peach"}) {
        SCOPED_TRACE(std::string(id));
        const GradientPreset& preset = GradientPreset::preset(id);
        const QImage image = preset.makeImage(w, h);
        ASSERT_EQ(image.size(), QSize(w, h));
        for (auto [x, y] :
             {std::pair{10, 10}, std::pair{300, 20}, std::pair{160, 100}, std::pair{60, 180}}) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            expectColor(image.pixel(x, y), meshColorAt(preset, x + 0.5, h - (y + 0.5), w, h), 4);
        }
    }
}

TEST(BackgroundImages, SolidsNoneAndGradientsIgnoreTheBlur) {
    expectColor(makeBackgroundImage(BackgroundChoice::solid("plum"), 8, 6, 20).pixel(7, 5),
                {0.28, 0.12, 0.32}, 1);
    expectColor(makeBackgroundImage(BackgroundChoice::none(), 8, 6, 0).pixel(0, 0), {0, 0, 0}, 0);
    EXPECT_EQ(makeBackgroundImage(BackgroundChoice::gradient("aurora"), 64, 40, 0),
              makeBackgroundImage(BackgroundChoice::gradient("aurora"), 64, 40, 30));
    EXPECT_EQ(makeBackgroundImage(BackgroundChoice::gradient("nope"), 64, 40, 0),
              GradientPreset::preset("graphite").makeImage(64, 40));
}

TEST(BackgroundImages, AnimatedColoursWrapTheHueWheel) {
    struct Case {
        double hue;
        Rgb color;
    };
    for (const Case& c : {Case{0, {1, 0, 0}}, Case{1.0 / 3, {0, 1, 0}}, Case{-0.25, {0.5, 0, 1}},
                          Case{1.5, {0, 1, 1}}}) {
        SCOPED_TRACE(testing::Message() << "hue " << c.hue);
        const Rgb rgb = AnimatedPreset::color(c.hue, 1, 1);
        EXPECT_NEAR(rgb.r, c.color.r, 0.01);
        EXPECT_NEAR(rgb.g, c.color.g, 0.01);
        EXPECT_NEAR(rgb.b, c.color.b, 0.01);
    }
}

TEST(BackgroundImages, AnimatedAxisStartsHorizontalAndTurnsUpwards) {
    const AnimatedPreset& nebula = AnimatedPreset::preset("nebula");
    const int w = 300, h = 200;
    const double m = std::hypot(w, h);
    auto along = [&](const Rgb& a, const Rgb& b, double s) {
        const double k = s * s * (3 - 2 * s);
        return Rgb{a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k};
    };
    {
        SCOPED_TRACE("t = 0: left to right");
        const QImage image = nebula.image(0, w, h);
        const Rgb a = AnimatedPreset::color(nebula.hueA, nebula.sat, nebula.bri);
        const Rgb b = AnimatedPreset::color(nebula.hueB, nebula.sat, nebula.bri);
        for (int x : {0, 150, 299}) {
            const double s = (x + 0.5 - (w / 2.0 - m)) / (2 * m);
            expectColor(image.pixel(x, 37), along(a, b, s), 2);
        }
    }
    {
        SCOPED_TRACE("a quarter turn later: bottom to top");
        const double t = std::numbers::pi / 2 / 0.12;
        const QImage image = nebula.image(t, w, h);
        const double phase = std::fmod(0.02 * t, 1.0);
        const Rgb a = AnimatedPreset::color(nebula.hueA + phase, nebula.sat, nebula.bri);
        const Rgb b = AnimatedPreset::color(nebula.hueB + phase, nebula.sat, nebula.bri);
        for (int y : {0, 199}) {
            const double yUp = h - (y + 0.5);
            const double s = (yUp - (h / 2.0 - m)) / (2 * m);
            expectColor(image.pixel(120, y), along(a, b, s), 2);
        }
    }
}

class ImageFiles : public testing::Test {
  protected:
    // A 40 × 80 portrait picture: red rows 0–29, white 30–39, black 40–49, blue 50–79.
    QString portrait() {
        QImage picture(40, 80, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.fillRect(0, 0, 40, 30, Qt::red);
        painter.fillRect(0, 30, 40, 10, Qt::white);
        painter.fillRect(0, 40, 40, 10, Qt::black);
        painter.fillRect(0, 50, 40, 30, Qt::blue);
        painter.end();
        const QString path = folder_.filePath("portrait.png");
        EXPECT_TRUE(picture.save(path));
        return path;
    }
    QTemporaryDir folder_;
};

TEST_F(ImageFiles, PortraitFillsALandscapeCanvasCroppedEquallyTopAndBottom) {
    const QImage image =
        makeBackgroundImage(BackgroundChoice::image(portrait().toStdString()), 80, 40, 0);
    ASSERT_EQ(image.size(), QSize(80, 40));
    // Scaled by 2 to 80 × 160 and centred: rows 60–99 of it show, the white and black bands.
    expectColor(image.pixel(40, 5), {1, 1, 1}, 3);
    expectColor(image.pixel(40, 34), {0, 0, 0}, 3);
    expectColor(image.pixel(0, 2), {1, 1, 1}, 3);
}

TEST_F(ImageFiles, BlurAppliesOnlyAboveHalfAPixel) {
    const std::string path = portrait().toStdString();
    const QImage sharp = makeBackgroundImage(BackgroundChoice::image(path), 80, 40, 0);
    EXPECT_EQ(makeBackgroundImage(BackgroundChoice::image(path), 80, 40, 0.5), sharp);
    const QImage soft = makeBackgroundImage(BackgroundChoice::image(path), 80, 40, 0.6);
    EXPECT_NE(soft, sharp);
    EXPECT_GT(qRed(soft.pixel(40, 19)), 0) << "the white band bleeds across the edge";
    // Beyond the canvas the picture goes on (red above, blue below), so a strong blur tints
    // the top edge with red rather than repeating white.
    const QImage strong = makeBackgroundImage(BackgroundChoice::image(path), 80, 40, 6);
    EXPECT_GT(qRed(strong.pixel(40, 0)), qBlue(strong.pixel(40, 0)) + 10);
}

TEST_F(ImageFiles, MissingOrEmptyFilesFallBackToMidnight) {
    const QImage midnight = GradientPreset::preset("midnight").makeImage(64, 40);
    EXPECT_EQ(makeBackgroundImage(
                  BackgroundChoice::image(folder_.filePath("gone.png").toStdString()), 64, 40, 3),
              midnight);
    QFile empty(folder_.filePath("empty.png"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(
        makeBackgroundImage(BackgroundChoice::image(empty.fileName().toStdString()), 64, 40, 0),
        midnight);
}

TEST(DesktopPicture, SettingValuesNameTheirFile) {
    struct Case {
        QString value;
        std::optional<QString> path;
    };
    const Case cases[] = {
        {"'file:///usr/share/backgrounds/blue%20sky.jpg'", "/usr/share/backgrounds/blue sky.jpg"},
        {"'/home/me/Pictures/a.png'", "/home/me/Pictures/a.png"},
        {"/home/me/b.png\n", "/home/me/b.png"},
        {"''", std::nullopt},
        {"'https://example.org/x.png'", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(image::pictureFromSettingValue(c.value), c.path);
    }
}

}  // namespace
}  // namespace vm
