// The settings window over a preferences file of the test's own: the defaults it shows
// with nothing stored, its two-way bindings, the autostart entry behind "Launch at login",
// the version line, and screenshots of each tab, light and dark, written to
// $VELLOMARK_SCREENSHOTS (when set) for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/app_defaults.h"
#include "fixtures/temp_dir.h"
#include "platform/desktop/login_item.h"
#include "platform/desktop/preferences.h"
#include "support/no_icon_theme.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/pickers.h"
#include "ui/settings/settings_view.h"

namespace vm {
namespace {

void ensureApp() {
    static int argc = 1;
    static char name[] = "settings_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        new QApplication(argc, argv);
        testing::useNoIconTheme();
    }
    QApplication::setStyle(QStyleFactory::create("Fusion"));
}

// Clicks the check box's square (a box without a label is wider than its square).
void clickBox(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, box->height() / 2));
}

class SettingsWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApp();
        auto file = QString::fromStdString((dir_.path() / "settings.conf").string());
        preferences_ =
            std::make_unique<Preferences>(std::make_unique<QSettings>(file, QSettings::IniFormat));
        registerAppDefaults(*preferences_);
        entry_ = dir_.path() / "config" / "autostart" / "vellomark.desktop";
        loginItem_ = std::make_unique<LoginItem>(entry_, "/opt/My Apps/vellomark");
        view_ =
            std::make_unique<SettingsView>(*preferences_, *loginItem_, [this] { ++bugReports_; });
    }
    void TearDown() override { applyAppTheme("system"); }

    template <typename T>
    T* find(const QString& name) {
        T* widget = view_->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    testing::TempDir dir_;
    std::unique_ptr<Preferences> preferences_;
    std::filesystem::path entry_;
    std::unique_ptr<LoginItem> loginItem_;
    std::unique_ptr<SettingsView> view_;
    int bugReports_ = 0;
};

TEST_F(SettingsWindowTest, EmptyPreferencesShowTheDefaults) {
    view_->show();
    EXPECT_EQ(view_->size(), QSize(460, 380));
    ASSERT_EQ(view_->count(), 3);
    EXPECT_EQ(view_->tabText(0), "General");
    EXPECT_EQ(view_->tabText(1), "Recording");
    EXPECT_EQ(view_->tabText(2), "About");

    EXPECT_EQ(find<SegmentedPicker>("appTheme")->current(), 0);
    EXPECT_FALSE(find<QCheckBox>("launchAtLogin")->isChecked());
    EXPECT_EQ(find<QComboBox>("countdownSeconds")->currentText(), "3 seconds");

    struct Switch {
        const char* key;
        bool on;
    };
    for (Switch s :
         {Switch{"askCaptureTarget", true}, Switch{"recordSystemAudio", true},
          Switch{"recordMicrophone", false}, Switch{"hideNotificationsWhileRecording", true},
          Switch{"hideMenuBarWhileRecording", true}})
        EXPECT_EQ(find<QCheckBox>(s.key)->isChecked(), s.on) << s.key;
    // Showing the tabs stored nothing but the login item's real state.
    EXPECT_FALSE(preferences_->contains("askCaptureTarget"));
    EXPECT_FALSE(std::filesystem::exists(entry_));
}

TEST_F(SettingsWindowTest, ControlsAndPreferencesFollowEachOther) {
    view_->show();
    auto* microphone = find<QCheckBox>("recordMicrophone");
    QTest::mouseClick(microphone, Qt::LeftButton);
    EXPECT_TRUE(preferences_->value("recordMicrophone").toBool());
    preferences_->setValue("recordMicrophone", false);
    EXPECT_FALSE(microphone->isChecked());

    auto* countdown = find<QComboBox>("countdownSeconds");
    // A stored value none of the choices has selects nothing and stays stored.
    preferences_->setValue("countdownSeconds", 7);
    EXPECT_EQ(countdown->currentIndex(), -1);
    EXPECT_EQ(preferences_->value("countdownSeconds").toInt(), 7);
    countdown->activated(countdown->findData(10));
    EXPECT_EQ(preferences_->value("countdownSeconds").toInt(), 10);

    auto* theme = find<SegmentedPicker>("appTheme");
    QTest::mouseClick(theme, Qt::LeftButton, {}, theme->segmentRect(2).center());
    EXPECT_EQ(preferences_->value("appTheme").toString(), "dark");
    EXPECT_EQ(theme->current(), 2);
    EXPECT_TRUE(isDarkAppearance());
    QTest::mouseClick(theme, Qt::LeftButton, {}, theme->segmentRect(1).center());
    EXPECT_EQ(preferences_->value("appTheme").toString(), "light");
    EXPECT_FALSE(isDarkAppearance());
}

// In either appearance the chosen segment stands out from the others, and an unchecked box's
// outline stands out from the window behind it.
TEST_F(SettingsWindowTest, ChosenSegmentsAndEmptyBoxesReadInBothAppearances) {
    view_->show();
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        preferences_->setValue("appTheme", QString(appearance));
        QApplication::processEvents();
        auto* theme = find<SegmentedPicker>("appTheme");
        const QImage picker = theme->grab().toImage();
        // Beside each segment's words, inside its rounded shape.
        auto segmentColour = [&](int index) {
            const QRect segment = theme->segmentRect(index);
            return picker.pixelColor(segment.left() + 5, segment.center().y());
        };
        const double chosen = segmentColour(theme->current()).lightnessF();
        for (int other : {0, 1, 2}) {
            if (other != theme->current()) {
                EXPECT_GT(std::abs(chosen - segmentColour(other).lightnessF()), 0.12) << other;
            }
        }

        auto* box = find<QCheckBox>("launchAtLogin");
        ASSERT_FALSE(box->isChecked());
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator =
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage image = box->grab().toImage();
        const double window = box->palette().color(QPalette::Window).lightnessF();
        double strongest = 0;
        for (int x = indicator.left(); x <= indicator.right(); ++x)
            strongest = std::max(
                strongest,
                std::abs(image.pixelColor(x, indicator.center().y()).lightnessF() - window));
        EXPECT_GT(strongest, 0.2);
    }
}

TEST_F(SettingsWindowTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    view_->show();
    auto* launch = find<QCheckBox>("launchAtLogin");
    clickBox(launch);
    ASSERT_TRUE(std::filesystem::exists(entry_));
    EXPECT_TRUE(preferences_->value("launchAtLogin").toBool());
    QFile file(QString::fromStdString(entry_.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/My Apps/vellomark\"\n")) << text.toStdString();
    EXPECT_TRUE(loginItem_->isEnabled());

    clickBox(launch);
    EXPECT_FALSE(std::filesystem::exists(entry_));
    EXPECT_FALSE(preferences_->value("launchAtLogin").toBool());
    EXPECT_FALSE(launch->isChecked());
}

TEST_F(SettingsWindowTest, ShowingTheTabOnlyReadsTheLoginItem) {
    // Stored on, entry missing: the toggle turns off and no entry is written.
    preferences_->setValue("launchAtLogin", true);
    view_->show();
    EXPECT_FALSE(find<QCheckBox>("launchAtLogin")->isChecked());
    EXPECT_FALSE(std::filesystem::exists(entry_));
    view_->hide();

    // Entry made (and then switched off) outside the application: the toggle follows it
    // and the file is left as it is.
    ASSERT_TRUE(loginItem_->enable());
    view_->show();
    EXPECT_TRUE(find<QCheckBox>("launchAtLogin")->isChecked());
    view_->hide();
    QSettings entry(QString::fromStdString(entry_.string()), QSettings::IniFormat);
    entry.setValue("Desktop Entry/Hidden", "true");
    entry.sync();
    view_->show();
    EXPECT_FALSE(find<QCheckBox>("launchAtLogin")->isChecked());
    EXPECT_TRUE(std::filesystem::exists(entry_));
}

TEST_F(SettingsWindowTest, RefusedRegistrationFlipsTheToggleBack) {
    // A plain file where the autostart folder should be: the entry cannot be written.
    std::filesystem::create_directories(entry_.parent_path().parent_path());
    QFile blocker(QString::fromStdString(entry_.parent_path().string()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    view_->show();
    auto* launch = find<QCheckBox>("launchAtLogin");
    clickBox(launch);
    EXPECT_FALSE(launch->isChecked());
    EXPECT_FALSE(preferences_->value("launchAtLogin").toBool());
}

TEST(AboutVersionLine, FillsMissingValuesWithZero) {
    struct Case {
        const char* version;
        const char* build;
        const char* line;
    };
    for (Case c : {Case{"1.4.2", "87", "Version 1.4.2 (87)"}, Case{"", "87", "Version 0 (87)"},
                   Case{"1.4.2", "", "Version 1.4.2 (0)"}, Case{"", "", "Version 0 (0)"}})
        EXPECT_EQ(aboutVersionLine(c.version, c.build), c.line);
}

TEST_F(SettingsWindowTest, AboutTabReportsBugsAndShowsTheVersion) {
    view_->setCurrentIndex(2);
    view_->show();
    EXPECT_TRUE(find<QLabel>("versionLine")->text().startsWith("Version "));
    QTest::mouseClick(find<QPushButton>("reportBug"), Qt::LeftButton);
    EXPECT_EQ(bugReports_, 1);
}

// The tabs and "Report a Bug…" carry their symbols on a display without an icon theme.
TEST_F(SettingsWindowTest, TabsAndReportABugShowTheirSymbolsWithoutAnIconTheme) {
    ASSERT_FALSE(QIcon::hasThemeIcon("preferences-system"));
    auto inked = [](const QIcon& icon) {
        const QImage image = icon.pixmap(16, 16).toImage();
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                count += qAlpha(image.pixel(x, y)) > 0;
        return count;
    };
    ASSERT_EQ(view_->count(), 3);
    QList<QImage> pictures;
    for (int tab = 0; tab < view_->count(); ++tab) {
        SCOPED_TRACE(view_->tabText(tab).toStdString());
        EXPECT_GT(inked(view_->tabIcon(tab)), 16);
        const QImage picture = view_->tabIcon(tab).pixmap(16, 16).toImage();
        EXPECT_FALSE(pictures.contains(picture));
        pictures << picture;
    }
    EXPECT_GT(inked(find<QPushButton>("reportBug")->icon()), 16);
}

TEST_F(SettingsWindowTest, Screenshots) {
    const char* folder = std::getenv("VELLOMARK_SCREENSHOTS");
    for (const char* theme : {"light", "dark"}) {
        preferences_->setValue("appTheme", theme);
        view_->show();
        for (int tab = 0; tab < view_->count(); ++tab) {
            view_->setCurrentIndex(tab);
            QApplication::processEvents();
            QImage shot = view_->grab().toImage();
            // The window's background follows the appearance.
            const QColor background = shot.pixelColor(shot.width() - 4, shot.height() - 4);
            EXPECT_EQ(background.lightness() < 128, QString(theme) == "dark")
                << theme << " tab " << tab;
            if (folder) {
                QDir().mkpath(folder);
                shot.save(QDir(folder).filePath(QStringLiteral("settings-%1-%2.png")
                                                    .arg(view_->tabText(tab).toLower(), theme)));
            }
        }
        view_->hide();
    }
}

}  // namespace
}  // namespace vm
