// The teleprompter's card follows a live appearance switch: drawn after a switch each way,
// with and without its toolbar and while its script is edited, it looks as it does when
// the application starts in that appearance.
#include <gtest/gtest.h>

#include <QDir>
#include <QEnterEvent>
#include <QRect>
#include <QSettings>
#include <QStyleFactory>

#include <cstdlib>
#include <functional>
#include <memory>

#include "fixtures/temp_dir.h"
#include "platform/desktop/preferences.h"
#include "support/appearance_switch.h"
#include "support/event_loop.h"
#include "support/widget_app.h"
#include "ui/kit/app_theme.h"
#include "ui/teleprompter/teleprompter_model.h"
#include "ui/teleprompter/teleprompter_view.h"

namespace vm {
namespace {

TEST(TeleprompterAppearanceTest, ALiveAppearanceSwitchLooksLikeAFreshStart) {
    if (!testing::ensureWidgetApplication())
        GTEST_SKIP() << "no widget application";
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    testing::TempDir dir;
    Preferences preferences(std::make_unique<QSettings>(
        QString::fromStdString((dir.path() / "settings.conf").string()), QSettings::IniFormat));
    struct Case {
        const char* name;
        bool hovered;
        bool editing;
    };
    const Case cases[] = {
        {"reading", false, false}, {"with its toolbar", true, false}, {"editing", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool dark : {true, false}) {
            SCOPED_TRACE(dark ? "to dark" : "to light");
            const testing::AppearancePictures pictures =
                testing::renderFreshAndSwitched(dark, [&](const std::function<void()>& switchNow) {
                    TeleprompterModel model(preferences);
                    model.setText("Welcome to the demo.\nToday we record the new export flow.");
                    TeleprompterView view({}, model);
                    view.resize(420, 260);
                    view.show();
                    model.setEditing(c.editing);
                    if (c.hovered) {
                        QEnterEvent enter(QPointF(200, 100), QPointF(200, 100), QPointF(200, 100));
                        QApplication::sendEvent(&view, &enter);
                    }
                    testing::runEventsFor(0.4);  // the toolbar's fade runs its course
                    switchNow();
                    testing::runEventsFor(0.2);
                    QImage shot = view.grab().toImage();
                    model.setEditing(false);
                    return shot;
                });
            if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
                QDir().mkpath(folder);
                pictures.switched.save(QDir(folder).filePath(
                    QString("teleprompter-%1-switched-%2.png")
                        .arg(QString(c.name).replace(' ', '-'), dark ? "dark" : "light")));
            }
            EXPECT_TRUE(testing::picturesAgree(pictures));
        }
    }
    applyAppTheme("system");
}

}  // namespace
}  // namespace vm
