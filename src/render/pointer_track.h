#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

namespace vm {

// The pointer's path as drawn: the recorded samples (120 a second, recording pixels with the
// origin at the top left) smoothed by a critically damped spring, and the position at any
// time. Works on any sample record with members t, x and y (the event log's MouseSample).

inline constexpr double kSmoothedRate = 120;

// A new track at 1/120 s steps from 0 to just past `duration` ((integer part of duration ×
// 120) + 2 samples), following the latest input sample at or before each step with a
// spring of ω = 30 − 24 × min(smoothing, 1) per second, advanced exactly per step. With
// smoothing 0.01 or less, or no samples, the input comes back as it is. Samples must be
// sorted by time.
template <class Sample>
std::vector<Sample> smoothSamples(std::span<const Sample> samples, double duration,
                                  double smoothing) {
    if (samples.empty() || smoothing <= 0.01)
        return {samples.begin(), samples.end()};
    const size_t count =
        static_cast<size_t>(std::max(0.0, std::floor(duration * kSmoothedRate))) + 2;
    const double omega = 30 - 24 * std::min(smoothing, 1.0);
    const double dt = 1 / kSmoothedRate;
    const double decay = std::exp(-omega * dt);
    double x = samples.front().x, y = samples.front().y, vx = 0, vy = 0;
    size_t target = 0;
    std::vector<Sample> out;
    out.reserve(count);
    auto step = [&](double& position, double& velocity, double goal) {
        const double d = position - goal;
        const double r = (omega * d + velocity) * dt;
        position = (d + r) * decay + goal;
        velocity = (velocity - r * omega) * decay;
    };
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSmoothedRate;
        while (target + 1 < samples.size() && samples[target + 1].t <= t)
            ++target;
        step(x, vx, samples[target].x);
        step(y, vy, samples[target].y);
        Sample s{};
        s.t = t;
        s.x = x;
        s.y = y;
        out.push_back(s);
    }
    return out;
}

struct PointerPosition {
    double x = 0;
    double y = 0;
};

// The pointer at time t: linear between the samples around t (the first sample before the
// track, the last after it); nothing without samples. Samples must be sorted by time.
template <class Sample>
std::optional<PointerPosition> pointerPosition(std::span<const Sample> samples, double t) {
    if (samples.empty())
        return std::nullopt;
    auto after = std::upper_bound(samples.begin(), samples.end(), t,
                                  [](double limit, const Sample& s) { return limit < s.t; });
    const size_t i =
        after == samples.begin() ? 0 : static_cast<size_t>(after - samples.begin()) - 1;
    const Sample& a = samples[i];
    if (i + 1 < samples.size() && t > a.t) {
        const Sample& b = samples[i + 1];
        const double k = (t - a.t) / std::max(b.t - a.t, 0.000001);
        return PointerPosition{a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k};
    }
    return PointerPosition{a.x, a.y};
}

}  // namespace vm
