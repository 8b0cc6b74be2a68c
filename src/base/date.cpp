#include "base/date.h"

namespace vm {

Date Date::now() {
    return fromSystem(std::chrono::system_clock::now());
}

Date Date::fromSystem(std::chrono::system_clock::time_point time) {
    return fromUnix(std::chrono::duration<double>(time.time_since_epoch()).count());
}

std::chrono::system_clock::time_point Date::systemTime() const {
    auto since = std::chrono::duration<double>(unixTime());
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

}  // namespace vm
