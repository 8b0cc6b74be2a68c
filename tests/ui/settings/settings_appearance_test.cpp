// The settings, welcome, bug report and update windows follow a live appearance switch:
// each, drawn after a switch each way, looks as it does when the application starts in
// that appearance (no text, symbol or fill keeps the other appearance's colour).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QRect>
#include <QSettings>
#include <QStyleFactory>
#include <QTabWidget>

#include <cstdlib>
#include <functional>
#include <memory>

#include "fixtures/temp_dir.h"
#include "platform/desktop/login_item.h"
#include "platform/desktop/preferences.h"
#include "support/appearance_switch.h"
#include "support/event_loop.h"
#include "support/widget_app.h"
#include "ui/kit/app_theme.h"
#include "ui/settings/bug_report_dialog.h"
#include "ui/settings/settings_view.h"
#include "ui/settings/update_sheet.h"
#include "ui/settings/welcome_view.h"

namespace vm {
namespace {

class SettingsAppearanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::ensureWidgetApplication())
            GTEST_SKIP() << "no widget application";
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        auto file = QString::fromStdString((dir_.path() / "settings.conf").string());
        preferences_ =
            std::make_unique<Preferences>(std::make_unique<QSettings>(file, QSettings::IniFormat));
        preferences_->registerDefault("didOnboard", false);
        loginItem_ = std::make_unique<LoginItem>(dir_.path() / "autostart" / "vellomark.desktop",
                                                 "/opt/vellomark");
    }
    void TearDown() override { applyAppTheme("system"); }

    testing::TempDir dir_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<LoginItem> loginItem_;
};

// Shows `window`, lets it settle, switches when asked and returns its picture once it has
// settled again.
QImage settle(QWidget& window, const std::function<void()>& switchNow) {
    window.show();
    EXPECT_TRUE(testing::settled(window)) << "the window never settled before the switch";
    switchNow();
    EXPECT_TRUE(testing::settled(window)) << "the window never settled after the switch";
    return window.grab().toImage();
}

TEST_F(SettingsAppearanceTest, ALiveAppearanceSwitchLooksLikeAFreshStart) {
    using Render = std::function<QImage(const std::function<void()>&)>;
    struct Case {
        const char* name;
        Render render;
    };
    std::vector<Case> cases;
    for (int tab = 0; tab < 3; ++tab) {
        cases.push_back({tab == 0   ? "settings-general"
                         : tab == 1 ? "settings-recording"
                                    : "settings-about",
                         [this, tab](const std::function<void()>& switchNow) {
                             SettingsView view(*preferences_, *loginItem_, [] {});
                             view.setCurrentIndex(tab);
                             return settle(view, switchNow);
                         }});
    }
    for (int step = 0; step < 3; ++step) {
        cases.push_back({step == 0   ? "welcome-intro"
                         : step == 1 ? "welcome-permission"
                                     : "welcome-done",
                         [this, step](const std::function<void()>& switchNow) {
                             WelcomeView view(*preferences_, [] {});
                             view.show();
                             view.setStep(step);
                             return settle(view, switchNow);
                         }});
    }
    for (bool afterCrash : {false, true}) {
        cases.push_back({afterCrash ? "bug-report-after-crash" : "bug-report",
                         [afterCrash](const std::function<void()>& switchNow) {
                             BugReportDialog dialog(afterCrash);
                             return settle(dialog, switchNow);
                         }});
    }
    cases.push_back({"update", [](const std::function<void()>& switchNow) {
                         UpdateSheet sheet({"1.4.0",
                                            "2026-12-01",
                                            {"Smoother scrolling in the library."},
                                            QUrl("https://vellomark.app/d/1.4.0")},
                                           "1.3.2");
                         return settle(sheet, switchNow);
                     }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool dark : {true, false}) {
            SCOPED_TRACE(dark ? "to dark" : "to light");
            const testing::AppearancePictures pictures =
                testing::renderFreshAndSwitched(dark, c.render);
            if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
                QDir().mkpath(folder);
                const QString name =
                    QString("%1-switched-%2.png").arg(c.name, dark ? "dark" : "light");
                pictures.switched.save(QDir(folder).filePath(name));
                pictures.fresh.save(QDir(folder).filePath("fresh-" + name));
            }
            EXPECT_TRUE(testing::picturesAgree(pictures));
        }
    }
}

}  // namespace
}  // namespace vm
