#include "base/paths.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace vm::paths {

namespace {

std::filesystem::path envPath(const char* name) {
    const char* value = std::getenv(name);
    return (value != nullptr && value[0] == '/') ? std::filesystem::path(value)
                                                 : std::filesystem::path();
}

std::filesystem::path configHome() {
    auto configured = envPath("XDG_CONFIG_HOME");
    return configured.empty() ? home() / ".config" : configured;
}

// Reads XDG_VIDEOS_DIR from user-dirs.dirs; the file's values are "$HOME/…" or absolute.
std::filesystem::path videosFolder() {
    std::ifstream in(configHome() / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_VIDEOS_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.rfind("$HOME", 0) == 0)
            return home() / value.substr(value.size() > 5 ? 6 : 5);
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return home() / "Videos";
}

}  // namespace

std::filesystem::path home() {
    auto value = envPath("HOME");
    return value.empty() ? std::filesystem::path("/tmp") : value;
}

std::filesystem::path recordingsRoot() {
    return videosFolder() / "Vellomark";
}

std::filesystem::path dataHome() {
    auto data = envPath("XDG_DATA_HOME");
    return data.empty() ? home() / ".local" / "share" : data;
}

std::filesystem::path applicationSupport() {
    return dataHome() / "Vellomark";
}

}  // namespace vm::paths
