#include "platform/x11/own_windows.h"

#include <algorithm>
#include <mutex>

namespace vm {

namespace {

std::mutex registryMutex;
std::vector<uint32_t>& registry() {
    static std::vector<uint32_t> windows;
    return windows;
}

}  // namespace

void registerOwnWindow(uint32_t window) {
    std::lock_guard lock(registryMutex);
    auto& windows = registry();
    if (std::find(windows.begin(), windows.end(), window) == windows.end())
        windows.push_back(window);
}

void unregisterOwnWindow(uint32_t window) {
    std::lock_guard lock(registryMutex);
    auto& windows = registry();
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

std::vector<uint32_t> registeredOwnWindows() {
    std::lock_guard lock(registryMutex);
    return registry();
}

}  // namespace vm
