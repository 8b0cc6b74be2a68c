#pragma once

// What each released version brought, as the About tab lists it. Constant data.

#include <string>
#include <vector>

namespace vm {

struct ReleaseNote {
    std::string version;  // identity
    std::string date;     // "8 November 2026"
    std::vector<std::string> highlights;
};

struct ReleaseNotes {
    // Every release, newest first.
    static const std::vector<ReleaseNote>& all();
};

}  // namespace vm
