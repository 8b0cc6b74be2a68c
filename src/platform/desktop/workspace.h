#pragma once

#include <QUrl>

#include <filesystem>

namespace vm::workspace {

// Shows `file` selected in the desktop's file manager: the freedesktop FileManager1
// ShowItems call on the session bus; where no file manager answers it (no bus, no such
// service, an error reply within 2 s), the folder holding the file is opened instead.
// Returns whether either way was taken. The file is named to the file manager by its own
// bytes, also when they are no valid UTF-8. Main thread; blocks at most for the bus call.
bool revealFile(const std::filesystem::path& file);

// Opens a folder in the desktop's file manager. Returns whether the desktop took it; false
// without asking it for a folder whose name's bytes are no valid UTF-8, since the desktop
// takes only text and a spelling of that name could name another folder.
bool openFolder(const std::filesystem::path& folder);

// Opens a web page, mail address or file with its default application.
bool openUrl(const QUrl& url);

// Starts the desktop's settings application (GNOME, KDE Plasma, Xfce, MATE, Cinnamon or
// LXQt, the first one installed). False when none is installed or it cannot start.
bool openDesktopSettings();

// Opens the desktop's sound settings at its inputs where it has a page for them (GNOME,
// KDE Plasma, Cinnamon, MATE, or the PulseAudio volume control on the others), the first
// one installed. False when none is installed or it cannot start.
bool openSoundSettings();

}  // namespace vm::workspace
