#pragma once

#include <filesystem>

#include "base/error.h"

namespace vm {

// Moves `item` (a file or a folder, absolute or relative to the working folder) to the
// user's Trash in the freedesktop layout: the home trash ($XDG_DATA_HOME/Trash) when it is
// on the item's file system, else the trash at the top of that file system (".Trash/<uid>"
// where the administrator made ".Trash", else ".Trash-<uid>"). The item is renamed into
// "files" beside a ".trashinfo" record in "info" naming where it came from, so the desktop
// can put it back; a name taken in the Trash gets " (2)", " (3)", … Paths stay bytes
// throughout: a name that is no valid UTF-8 is moved and recorded as it is, never as a
// spelling of it that could name another file. Fails with the reason, moving nothing,
// when the item is missing or no trash on its file system takes it. Any thread.
Result<void> moveToTrash(const std::filesystem::path& item);

}  // namespace vm
