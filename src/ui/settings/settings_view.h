#pragma once

// The settings window: General (appearance, launch at login, countdown, the record
// shortcut, the recordings folder), Recording (what a recording takes by default) and
// About (version, bug report, support, release notes). Every control is bound to its
// preference both ways: a change made here is stored at once, and a change stored
// elsewhere shows at once. Main thread.

#include <QTabWidget>
#include <QWidget>

#include <functional>

class QLabel;

namespace vm {

class LoginItem;
class Preferences;

// "Version " + version + " (" + build + ")", an empty value shown as "0".
QString aboutVersionLine(const QString& version, const QString& build);

class GeneralSettings : public QWidget {
    Q_OBJECT

  public:
    GeneralSettings(Preferences& preferences, const LoginItem& loginItem,
                    QWidget* parent = nullptr);

    // Registers or removes the login item for `enabled`; afterwards "launchAtLogin" holds
    // whether the item is really enabled (a failure flips the toggle back, silently).
    void setLaunchAtLogin(bool enabled);

  protected:
    // Each showing reads the login item's real state into the toggle, and does nothing
    // else: the entry is never made or removed by looking at the tab.
    void showEvent(QShowEvent* event) override;

  private:
    Preferences& preferences_;
    const LoginItem& loginItem_;
};

class RecordingSettings : public QWidget {
    Q_OBJECT

  public:
    explicit RecordingSettings(Preferences& preferences, QWidget* parent = nullptr);
};

class AboutSettings : public QWidget {
    Q_OBJECT

  public:
    // `reportBug` opens the bug report dialog (no crash file).
    AboutSettings(std::function<void()> reportBug, QWidget* parent = nullptr);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QLabel* support_ = nullptr;
};

class SettingsView : public QTabWidget {
    Q_OBJECT

  public:
    // `preferences` and `loginItem` must outlive the window.
    SettingsView(Preferences& preferences, const LoginItem& loginItem,
                 std::function<void()> reportBug, QWidget* parent = nullptr);

  protected:
    // The tabs' symbols are drawn in the text colour again at a change of appearance.
    void changeEvent(QEvent* event) override;

  private:
    void setTabSymbols();
};

}  // namespace vm
