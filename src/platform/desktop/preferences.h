#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>

class QSettings;

namespace vm {

// Keys of the stored preferences, exactly as the user's settings file holds them.
namespace prefs {
inline constexpr const char* kSilenceMinPause = "silenceMinPause";  // number, seconds
inline constexpr const char* kSilencePadding = "silencePadding";    // number, seconds
inline constexpr const char* kLastExportDir = "lastExportDir";      // folder path
}  // namespace prefs

// The user's preferences: values stored in QSettings over defaults registered at launch
// (a stored value wins over a registered one). Parts of the application register their
// own keys; nothing here knows them all. Main thread only (QSettings itself is
// thread-safe, the change signal and the registered defaults are not).
class Preferences : public QObject {
    Q_OBJECT

  public:
    // Over the application's own settings file (organisation and application name of the
    // running QCoreApplication).
    explicit Preferences(QObject* parent = nullptr);
    // Over `store`, e.g. a file of a test's own.
    explicit Preferences(std::unique_ptr<QSettings> store, QObject* parent = nullptr);
    ~Preferences() override;

    // Registers `value` as the default of `key`; a value stored by the user still wins.
    void registerDefault(const QString& key, const QVariant& value);

    // Whether the user has stored a value (a registered default does not count).
    bool contains(const QString& key) const;
    // The stored value, else the registered default, else an invalid QVariant.
    QVariant value(const QString& key) const;
    // Stores `value` and emits changed(key) when it differs from what value() gave before.
    void setValue(const QString& key, const QVariant& value);
    // Forgets the stored value (the registered default shows again).
    void remove(const QString& key);
    // Writes pending changes to disk.
    void sync();

  signals:
    void changed(const QString& key);

  private:
    std::unique_ptr<QSettings> store_;
    std::map<QString, QVariant> defaults_;
};

}  // namespace vm
