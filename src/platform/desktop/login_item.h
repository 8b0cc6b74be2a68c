#pragma once

// Launch at login as the freedesktop autostart specification has it: a desktop entry in
// "$XDG_CONFIG_HOME/autostart" (normally "~/.config/autostart/vellomark.desktop") that
// the session starts at login. Main thread.

#include <QString>

#include <filesystem>

namespace vm {

class LoginItem {
  public:
    // The entry at `entryFile` that starts `program` (an absolute path to the binary).
    LoginItem(std::filesystem::path entryFile, QString program);
    // The user's entry, starting the running binary.
    static LoginItem forApplication();
    static std::filesystem::path defaultEntryFile();

    // Whether the session will start the application at login: the entry exists and is
    // not switched off ("Hidden=true" or "X-GNOME-Autostart-enabled=false", which desktop
    // settings write to turn an entry off without deleting it).
    bool isEnabled() const;
    // Writes the entry (making the folder); false when it cannot be written.
    bool enable() const;
    // Removes the entry; true when none is left.
    bool disable() const;

    const std::filesystem::path& entryFile() const { return entryFile_; }
    // The entry's text.
    QString entryText() const;

  private:
    std::filesystem::path entryFile_;
    QString program_;
};

}  // namespace vm
