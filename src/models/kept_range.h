#pragma once

#include <optional>

#include "base/json_coder.h"
#include "base/uuid.h"

namespace vm {

// One kept piece of the recording, in source seconds, with its own playback speed.
// Clip selection and trimming refer to it by `id`. A plain value; any thread.
struct KeptRange {
    static constexpr double kMinSpeed = 0.25;
    static constexpr double kMaxSpeed = 4;

    Uuid id;
    double start = 0;
    double end = 0;
    // Absent means 1. An absent speed is a different value from an explicit 1.
    std::optional<double> speed;

    // The speed every computation uses: 1 when absent, kept within 0.25...4, and 4 for a
    // value that is not a number. The stored `speed` is never rewritten by this rule.
    double effectiveSpeed() const;
    // Source seconds covered: max(end − start, 0).
    double length() const;
    // Output seconds the piece plays for: length ÷ effective speed.
    double outputLength() const;

    static KeptRange decode(const json::ObjectReader& reader);
    void encode(json::ObjectWriter& writer) const;
    bool operator==(const KeptRange&) const = default;
};

}  // namespace vm
