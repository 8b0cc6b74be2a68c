// The windows' buttons that carry a symbol show it on a display with no icon theme.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QStyleFactory>

#include <vector>

#include "fixtures/temp_dir.h"
#include "platform/desktop/preferences.h"
#include "support/widget_app.h"
#include "ui/kit/symbols.h"
#include "ui/library/preview_sheet.h"
#include "ui/settings/update_sheet.h"
#include "ui/settings/welcome_view.h"

namespace vm {
namespace {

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

class SymbolButtonsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureWidgetApplication();
        QApplication::setStyle(QStyleFactory::create("Fusion"));
    }
};

TEST_F(SymbolButtonsTest, TheSheetsButtonsCarryTheirSymbols) {
    UpdateSheet sheet({"1.4.0", "2026-12-01", {"Smoother scrolling."}, QUrl("https://x.test/d")},
                      "1.3.2");
    auto* download = sheet.findChild<QPushButton*>("download");
    ASSERT_NE(download, nullptr);
    EXPECT_GT(inkedPixels(download->icon()), 16);
    // The notes' sparkles are drawn, not a character of the font.
    const auto marks = sheet.findChildren<SymbolView*>();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0]->symbol(), "sparkles");

    testing::TempDir dir;
    PreviewSheet preview{RecordingSession{dir.path() / "missing"}};
    auto* edit = preview.findChild<QPushButton*>("edit");
    ASSERT_NE(edit, nullptr);
    EXPECT_GT(inkedPixels(edit->icon()), 16);
    ASSERT_TRUE(preview.isUnplayable());
    auto* warning = preview.findChild<SymbolView*>();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->symbol(), "exclamationmark.triangle");
}

TEST_F(SymbolButtonsTest, TheWelcomesFeatureRowsShowThreeDifferentSymbols) {
    testing::TempDir dir;
    testing::useSettingsIn(dir.path() / "config");
    Preferences preferences;
    WelcomeView view(preferences, {});
    std::vector<QImage> pictures;
    for (SymbolView* mark : view.findChildren<SymbolView*>("feature")) {
        SCOPED_TRACE(mark->symbol());
        ASSERT_NE(findSymbol(mark->symbol()), nullptr);
        mark->resize(mark->sizeHint().expandedTo(QSize(28, 24)));
        const QImage picture = mark->grab().toImage();
        EXPECT_GT(inkedPixels(picture), 16);
        for (const QImage& other : pictures)
            EXPECT_NE(picture, other);
        pictures.push_back(picture);
    }
    EXPECT_EQ(pictures.size(), 3u);
}

}  // namespace
}  // namespace vm
