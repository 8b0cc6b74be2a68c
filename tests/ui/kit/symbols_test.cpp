// The symbol table: every symbol drawn by our own code on a display with no icon theme,
// each picture its own, the theme's icon taken where a theme has one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "support/no_icon_theme.h"
#include "support/widget_app.h"
#include "ui/kit/symbols.h"

namespace vm {
namespace {

constexpr int kSide = 24;

QImage drawn(std::string_view name, const QColor& color = Qt::black) {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawSymbol(painter, name, QRectF(0, 0, kSide, kSide), color);
    return image;
}

int inkedPixels(const QImage& image) {
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 0;
    return inked;
}

int inkedPixels(const QIcon& icon) {
    return inkedPixels(icon.pixmap(16, 16).toImage());
}

class SymbolTableTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::ensureWidgetApplication(); }
};

TEST_F(SymbolTableTest, EverySymbolIsDrawnWithoutAnIconTheme) {
    // The premise: no theme can be found on the test display.
    ASSERT_FALSE(QIcon::hasThemeIcon("media-record"));
    ASSERT_FALSE(QIcon::hasThemeIcon("edit-cut"));
    for (const Symbol& symbol : symbolTable()) {
        SCOPED_TRACE(std::string(symbol.name));
        EXPECT_EQ(findSymbol(symbol.name), &symbol);
        // More than a speck, less than a filled square.
        const int inked = inkedPixels(drawn(symbol.name));
        EXPECT_GT(inked, kSide * 2);
        EXPECT_LT(inked, kSide * kSide);
        EXPECT_GT(inkedPixels(themedSymbolIcon(symbol.name, Qt::black)), 16);
        EXPECT_GT(inkedPixels(symbolIcon(symbol.name, Qt::black, 16, 2.0)), 16);
    }
}

// A table row that points at the wrong drawing shows up as two names with one picture.
TEST_F(SymbolTableTest, EachNameHasAPictureOfItsOwn) {
    std::vector<std::pair<std::string_view, QImage>> seen;
    std::set<std::string_view> names;
    for (const Symbol& symbol : symbolTable()) {
        EXPECT_TRUE(names.insert(symbol.name).second) << symbol.name << " is listed twice";
        const QImage image = drawn(symbol.name);
        for (const auto& [other, picture] : seen)
            EXPECT_NE(image, picture) << symbol.name << " looks like " << other;
        seen.emplace_back(symbol.name, image);
    }
}

TEST_F(SymbolTableTest, SymbolsTakeTheColourTheyAreGivenAndUnknownNamesDrawNothing) {
    EXPECT_EQ(findSymbol("no.such.symbol"), nullptr);
    EXPECT_EQ(inkedPixels(drawn("no.such.symbol")), 0);
    const QImage red = drawn("heart.fill", Qt::red);
    const QColor centre = red.pixelColor(kSide / 2, kSide / 2);
    EXPECT_EQ(centre, QColor(Qt::red));
    // A symbol keeps its square in a wide box, centred.
    QImage wide(kSide * 3, kSide, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::transparent);
    QPainter painter(&wide);
    drawSymbol(painter, "stop.fill", QRectF(0, 0, kSide * 3, kSide), Qt::black);
    painter.end();
    EXPECT_EQ(qAlpha(wide.pixel(4, kSide / 2)), 0);
    EXPECT_GT(qAlpha(wide.pixel(kSide * 3 / 2, kSide / 2)), 0);
}

// With a theme that has the icon, a button takes the theme's; a symbol the theme lacks, or
// one no theme icon stands for, is still our drawing.
TEST_F(SymbolTableTest, AThemesIconIsTakenWhereTheThemeHasOne) {
    testing::TempDir dir;
    const QDir theme(QString::fromStdString((dir.path() / "icons" / "plain").string()));
    QDir().mkpath(theme.filePath("16x16/actions"));
    std::ofstream(theme.filePath("index.theme").toStdString())
        << "[Icon Theme]\nName=plain\nDirectories=16x16/actions\n\n"
           "[16x16/actions]\nSize=16\nType=Fixed\n";
    QImage green(16, 16, QImage::Format_ARGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(theme.filePath("16x16/actions/edit-cut.png")));
    QIcon::setThemeSearchPaths({QString::fromStdString((dir.path() / "icons").string())});
    QIcon::setThemeName("plain");
    ASSERT_TRUE(QIcon::hasThemeIcon("edit-cut"));

    const QImage cut = themedSymbolIcon("scissors", Qt::black).pixmap(16, 16).toImage();
    EXPECT_EQ(cut.pixelColor(1, 1), QColor(Qt::green));
    EXPECT_GT(inkedPixels(themedSymbolIcon("trash", Qt::black)), 16);  // not in this theme
    EXPECT_GT(inkedPixels(themedSymbolIcon("heart", Qt::black)), 16);  // no theme name
    testing::useNoIconTheme();
    EXPECT_FALSE(QIcon::hasThemeIcon("edit-cut"));
}

}  // namespace
}  // namespace vm
