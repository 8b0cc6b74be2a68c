#pragma once

#include <filesystem>

namespace vm::paths {

// The user's home folder ($HOME).
std::filesystem::path home();

// The XDG videos folder (XDG_VIDEOS_DIR from user-dirs.dirs, else ~/Videos) +
// "Vellomark": the root under which every recording is one folder. Not created here.
std::filesystem::path recordingsRoot();

// $XDG_DATA_HOME, else ~/.local/share. Not created here.
std::filesystem::path dataHome();

// dataHome() + "Vellomark": the activity log, the click sound
// and crash reports live here. Not created here.
std::filesystem::path applicationSupport();

}  // namespace vm::paths
