#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "platform/desktop/preferences.h"

namespace vm {
namespace {

class PreferencesTest : public ::testing::Test {
  protected:
    std::unique_ptr<Preferences> open() {
        return std::make_unique<Preferences>(
            std::make_unique<QSettings>(dir_.filePath("prefs.ini"), QSettings::IniFormat));
    }
    QTemporaryDir dir_;
};

TEST_F(PreferencesTest, StoredValuesWinOverRegisteredDefaultsAndPersist) {
    auto prefs = open();
    prefs->registerDefault(prefs::kSilenceMinPause, 0.7);
    EXPECT_FALSE(prefs->contains(prefs::kSilenceMinPause));
    EXPECT_EQ(prefs->value(prefs::kSilenceMinPause).toDouble(), 0.7);
    EXPECT_FALSE(prefs->value(prefs::kLastExportDir).isValid());

    prefs->setValue(prefs::kSilenceMinPause, 1.5);
    prefs->sync();
    auto again = open();
    again->registerDefault(prefs::kSilenceMinPause, 0.7);
    EXPECT_TRUE(again->contains(prefs::kSilenceMinPause));
    EXPECT_EQ(again->value(prefs::kSilenceMinPause).toDouble(), 1.5);
    again->remove(prefs::kSilenceMinPause);
    EXPECT_EQ(again->value(prefs::kSilenceMinPause).toDouble(), 0.7);
}

TEST_F(PreferencesTest, ChangesAreSignalledOnlyWhenTheValueChanges) {
    auto prefs = open();
    prefs->registerDefault("countdownSeconds", 3);
    QStringList changed;
    QObject::connect(prefs.get(), &Preferences::changed,
                     [&](const QString& key) { changed << key; });
    prefs->setValue("countdownSeconds", 3);  // equal to the default: no change seen
    prefs->setValue("countdownSeconds", 5);
    prefs->setValue("countdownSeconds", 5);
    prefs->remove("countdownSeconds");
    prefs->remove("countdownSeconds");
    EXPECT_EQ(changed, (QStringList{"countdownSeconds", "countdownSeconds"}));
}

}  // namespace
}  // namespace vm
