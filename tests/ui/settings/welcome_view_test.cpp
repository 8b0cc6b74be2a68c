// The welcome window: its pages and buttons, "didOnboard" stored only by "Get Started",
// and screenshots of each page, light and dark, written to $VELLOMARK_SCREENSHOTS (when
// set) for a person to look at.
#include "ui/settings/welcome_view.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStyleFactory>
#include <QTest>
#include <QVariantAnimation>

#include <cstdlib>
#include <memory>

#include "fixtures/temp_dir.h"
#include "platform/desktop/preferences.h"
#include "support/widget_app.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/symbols.h"

namespace vm {
namespace {

class WelcomeViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::ensureWidgetApplication())
            GTEST_SKIP() << "no widget application";
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        auto file = QString::fromStdString((dir_.path() / "settings.conf").string());
        preferences_ =
            std::make_unique<Preferences>(std::make_unique<QSettings>(file, QSettings::IniFormat));
        preferences_->registerDefault("didOnboard", false);
        view_ = std::make_unique<WelcomeView>(*preferences_, [this] { ++refreshes_; });
    }
    void TearDown() override { applyAppTheme("system"); }

    QPushButton* button(const char* name) { return view_->findChild<QPushButton*>(name); }

    testing::TempDir dir_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<WelcomeView> view_;
    int refreshes_ = 0;
};

TEST_F(WelcomeViewTest, GetStartedOnTheLastPageStoresTheFirstRunFlag) {
    view_->show();
    EXPECT_EQ(view_->width(), 540);
    EXPECT_EQ(view_->step(), 0);
    EXPECT_FALSE(button("back")->isVisible());
    EXPECT_EQ(button("mainButton")->text(), "Continue");
    QTest::mouseClick(button("mainButton"), Qt::LeftButton);
    EXPECT_EQ(view_->step(), 1);
    EXPECT_TRUE(button("back")->isVisible());
    QTest::mouseClick(button("back"), Qt::LeftButton);
    EXPECT_EQ(view_->step(), 0);
    QTest::keyClick(button("mainButton"), Qt::Key_Return);
    QTest::mouseClick(button("mainButton"), Qt::LeftButton);
    EXPECT_EQ(view_->step(), 2);
    EXPECT_EQ(button("mainButton")->text(), "Get Started");
    EXPECT_FALSE(preferences_->value("didOnboard").toBool());
    QTest::mouseClick(button("mainButton"), Qt::LeftButton);
    EXPECT_TRUE(preferences_->value("didOnboard").toBool());
    EXPECT_EQ(refreshes_, 1);
    EXPECT_FALSE(view_->isVisible());
}

TEST_F(WelcomeViewTest, ClosingWithoutGetStartedLeavesTheFlagUnset) {
    view_->show();
    view_->setStep(2);
    view_->close();
    EXPECT_FALSE(preferences_->contains("didOnboard"));
    EXPECT_EQ(refreshes_, 0);
    // Opening again starts on the first page.
    view_->show();
    EXPECT_EQ(view_->step(), 0);
}

// Continue and Back slide the pages: the one going out moves towards the leading edge and
// fades, the one coming in arrives from the trailing edge, over 0.25 s, easing in and out.
TEST_F(WelcomeViewTest, PagesSlideFromTheTrailingEdgeWhileFading) {
    view_->show();
    QVariantAnimation* transition = view_->pageTransition();
    EXPECT_EQ(transition->duration(), 250);
    EXPECT_EQ(transition->easingCurve().type(), QEasingCurve::InOutQuad);
    EXPECT_FALSE(view_->pageSlide()->isVisible());
    for (const char* name : {"mainButton", "back"}) {
        SCOPED_TRACE(name);
        QTest::mouseClick(button(name), Qt::LeftButton);
        EXPECT_EQ(transition->state(), QAbstractAnimation::Running);
        EXPECT_TRUE(view_->pageSlide()->isVisible());
        // Half-way, the slide covers the pages with both pictures, each half faded.
        transition->setCurrentTime(125);
        const QImage half = view_->pageSlide()->grab().toImage();
        const QColor ground = view_->palette().color(QPalette::Window);
        int marked = 0;
        for (int x = 0; x < half.width(); x += 4)
            for (int y = 0; y < half.height(); y += 4)
                marked += half.pixelColor(x, y) != ground;
        EXPECT_GT(marked, 0);
        transition->setCurrentTime(250);
        EXPECT_FALSE(view_->pageSlide()->isVisible());
    }
    EXPECT_EQ(view_->step(), 0);
    // Showing a page directly does not slide.
    view_->setStep(2);
    EXPECT_FALSE(view_->pageSlide()->isVisible());
}

// An X11 session asks for no permission: the page says so in words, with no buttons.
TEST_F(WelcomeViewTest, ThePermissionsPageSaysNoPermissionIsNeeded) {
    view_->show();
    view_->setStep(1);
    const auto rows = view_->findChildren<QWidget*>("permission");
    ASSERT_EQ(rows.size(), 2);
    for (QWidget* row : rows) {
        EXPECT_TRUE(row->findChildren<QPushButton*>().isEmpty());
        bool says = false;
        for (QLabel* label : row->findChildren<QLabel*>())
            says = says || label->text() == "No permission needed";
        EXPECT_TRUE(says);
        auto* mark = row->findChild<SymbolView*>();
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->symbol(), "checkmark.circle.fill");
    }
}

TEST_F(WelcomeViewTest, Screenshots) {
    const char* folder = std::getenv("VELLOMARK_SCREENSHOTS");
    for (const char* theme : {"light", "dark"}) {
        applyAppTheme(theme);
        view_->show();
        for (int step = 0; step < 3; ++step) {
            view_->setStep(step);
            QApplication::processEvents();
            QImage shot = view_->grab().toImage();
            const QColor background = shot.pixelColor(8, 8);
            EXPECT_EQ(background.lightness() < 128, QString(theme) == "dark") << theme << step;
            if (folder) {
                QDir().mkpath(folder);
                shot.save(QDir(folder).filePath(
                    QStringLiteral("welcome-%1-%2.png").arg(step + 1).arg(theme)));
            }
        }
        view_->close();
    }
}

}  // namespace
}  // namespace vm
