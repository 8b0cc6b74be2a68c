#include "platform/system/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace vm::system_info {

namespace {

// The first line of a small file, without trailing white space or zero bytes (the device
// tree ends its strings with one).
std::string firstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() &&
           (line.back() == '\0' || std::isspace(static_cast<unsigned char>(line.back())) != 0)) {
        line.pop_back();
    }
    return line;
}

std::string prettyName() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            constexpr std::string_view key = "PRETTY_NAME=";
            if (line.rfind(key, 0) != 0)
                continue;
            std::string value = line.substr(key.size());
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
    }
    return {};
}

// Placeholders that firmware vendors leave in the DMI fields.
bool meaningful(std::string_view text) {
    return !text.empty() && text != "To Be Filled By O.E.M." && text != "System Product Name" &&
           text != "Default string";
}

}  // namespace

std::string osVersion() {
    utsname names{};
    std::string text = "Linux";
    if (::uname(&names) == 0) {
        text += " ";
        text += names.release;
    }
    const std::string distribution = prettyName();
    if (!distribution.empty())
        text += " (" + distribution + ")";
    return text;
}

std::string hardwareModel() {
    const std::string product = firstLine("/sys/devices/virtual/dmi/id/product_name");
    if (meaningful(product))
        return product;
    const std::string tree = firstLine("/proc/device-tree/model");
    return meaningful(tree) ? tree : "Unknown model";
}

std::string architecture() {
    utsname names{};
    return ::uname(&names) == 0 ? std::string(names.machine) : std::string("unknown");
}

uint64_t physicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

bool isWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (type != nullptr && type[0] != '\0')
        return std::string_view(type) == "wayland";
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && wayland[0] != '\0';
}

long long memoryGB(uint64_t bytes) {
    return std::llround(static_cast<double>(bytes) / 1073741824.0);
}

}  // namespace vm::system_info
