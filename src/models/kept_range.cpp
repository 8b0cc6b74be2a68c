#include "models/kept_range.h"

#include <algorithm>
#include <cmath>

namespace vm {

double KeptRange::effectiveSpeed() const {
    if (!speed)
        return 1;
    if (std::isnan(*speed))
        return kMaxSpeed;
    return std::clamp(*speed, kMinSpeed, kMaxSpeed);
}

double KeptRange::length() const {
    return std::max(end - start, 0.0);
}

double KeptRange::outputLength() const {
    return length() / effectiveSpeed();
}

KeptRange KeptRange::decode(const json::ObjectReader& reader) {
    return {reader.required<Uuid>("id"), reader.required<double>("start"),
            reader.required<double>("end"), reader.optional<double>("speed")};
}

void KeptRange::encode(json::ObjectWriter& writer) const {
    writer.set("id", id);
    writer.set("start", start);
    writer.set("end", end);
    writer.set("speed", speed);
}

}  // namespace vm
