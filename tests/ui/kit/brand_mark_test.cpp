#include "ui/kit/brand_mark.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include "support/widget_app.h"

namespace vm {
namespace {

TEST(BrandMark, TheTrayMarkFitsItsInsetAndTheIconCarriesArrowAndDot) {
    testing::ensureWidgetApplication();
    const BrandMark::Shape mark = BrandMark::shape(QRectF(1.4, 1.4, 15.2, 15.2));
    const QRectF bounds = mark.arrow.boundingRect().united(mark.dot.boundingRect());
    EXPECT_NEAR(std::max(bounds.width(), bounds.height()), 15.2, 1e-6);
    EXPECT_NEAR(bounds.center().x(), 9, 1e-6);
    EXPECT_NEAR(bounds.center().y(), 9, 1e-6);
    // The arrow's tip is its top-left corner, the dot lies to its lower right.
    EXPECT_LT(mark.arrow.boundingRect().left(), mark.dot.boundingRect().left());
    EXPECT_LT(mark.arrow.boundingRect().top(), mark.dot.boundingRect().top());

    const QImage tray = BrandMark::menuBar(2.0);
    EXPECT_EQ(tray.size(), QSize(36, 36));
    EXPECT_EQ(qAlpha(tray.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(tray.pixel(35, 0)), 0);

    const QImage icon = BrandMark::appIcon(256);
    EXPECT_EQ(qAlpha(icon.pixel(1, 1)), 0) << "rounded corner";
    const BrandMark::Shape big = BrandMark::shape(QRectF(51.2, 51.2, 153.6, 153.6));
    const QPoint inArrow = (big.arrow.boundingRect().topLeft() + QPointF(6, 30)).toPoint();
    EXPECT_EQ(icon.pixel(inArrow), qRgb(255, 255, 255));
    const QRgb dot = icon.pixel(big.dot.boundingRect().center().toPoint());
    EXPECT_GT(qRed(dot), 200);
    EXPECT_LT(qGreen(dot), 60);

    QXmlStreamReader svg(BrandMark::appIconSvg());
    int paths = 0;
    while (!svg.atEnd()) {
        if (svg.readNext() == QXmlStreamReader::StartElement && svg.name() == u"path")
            ++paths;
    }
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
    EXPECT_EQ(paths, 2);
}

}  // namespace
}  // namespace vm
