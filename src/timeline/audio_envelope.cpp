#include "timeline/audio_envelope.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vm {

namespace {

constexpr std::int64_t kCacheVersion = 1;
// A day at 200 hops a second. The length comes from a recording's event log, which may be
// damaged; past this the allocation alone could end the program.
constexpr double kMaxSilentHops = 86400.0 * 200;

double atLeast(double value, double bound) {
    return std::isnan(value) ? bound : std::max(value, bound);
}

// Hop index of a time, kept within 0 ... count - 1 before any integer conversion so that
// huge, infinite or NaN times cannot overflow.
std::size_t clampedHop(double hop, std::size_t count) {
    if (std::isnan(hop) || hop <= 0)
        return 0;
    double last = static_cast<double>(count - 1);
    return hop >= last ? count - 1 : static_cast<std::size_t>(hop);
}

std::vector<std::uint8_t> littleEndianBytes(const std::vector<float>& values) {
    std::vector<std::uint8_t> bytes(values.size() * 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto word = std::bit_cast<std::uint32_t>(values[i]);
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    return bytes;
}

// Trailing bytes that do not fill a whole float are ignored.
std::vector<float> floatsFromLittleEndian(const std::vector<std::uint8_t>& bytes) {
    std::vector<float> values(bytes.size() / 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t word = 0;
        for (int b = 0; b < 4; ++b)
            word |= static_cast<std::uint32_t>(bytes[i * 4 + b]) << (8 * b);
        values[i] = std::bit_cast<float>(word);
    }
    return values;
}

// The value at index floor((n - 1) * p) of the ascending order; reorders `values`.
float percentile(std::vector<float>& values, double p) {
    auto index = static_cast<std::size_t>((static_cast<double>(values.size()) - 1) * p);
    index = std::min(index, values.size() - 1);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                     values.end());
    return values[index];
}

}  // namespace

AudioEnvelope::AudioEnvelope(double hops, double length, std::vector<float> peak,
                             std::vector<float> rms)
    : hopsPerSecond(atLeast(hops, 1)),
      duration(atLeast(length, 0)),
      peakDB(std::move(peak)),
      rmsDB(std::move(rms)) {}

AudioEnvelope AudioEnvelope::silent(double length, double hops) {
    const double wanted = std::ceil(atLeast(length, 0.1) * hops);
    const auto count =
        static_cast<std::size_t>(std::isnan(wanted) ? 1 : std::clamp(wanted, 1.0, kMaxSilentHops));
    std::vector<float> floor(count, static_cast<float>(kFloorDB));
    return AudioEnvelope(hops, length, floor, floor);
}

AudioEnvelope::Levels AudioEnvelope::levels(double from, double to) const {
    std::size_t n = std::min(peakDB.size(), rmsDB.size());
    if (n == 0)
        return {};
    double earlier = std::min(from, to);
    double later = std::max(from, to);
    std::size_t first = clampedHop(std::floor(earlier * hopsPerSecond), n);
    std::size_t last = clampedHop(std::ceil(later * hopsPerSecond) - 1, n);
    last = std::max(last, first);
    // In float, four running maxima each (a NaN level never wins): the comparisons no
    // longer wait on one another, which matters for the hundreds of bars a row of a long
    // recording reads at once.
    auto maxOf = [first, last](const std::vector<float>& levels) {
        float m[4] = {kFloorDB, kFloorDB, kFloorDB, kFloorDB};
        std::size_t i = first;
        for (; i + 3 <= last; i += 4)
            for (std::size_t k = 0; k < 4; ++k)
                m[k] = levels[i + k] > m[k] ? levels[i + k] : m[k];
        for (; i <= last; ++i)
            m[0] = levels[i] > m[0] ? levels[i] : m[0];
        return std::max({m[0], m[1], m[2], m[3]});
    };
    Levels out;
    out.peak = maxOf(peakDB);
    out.rms = maxOf(rmsDB);
    return out;
}

bool AudioEnvelope::isEssentiallySilent() const {
    if (peakDB.empty())
        return true;
    return *std::max_element(peakDB.begin(), peakDB.end()) < -70.0f;
}

double AudioEnvelope::suggestedThresholdDB() const {
    if (rmsDB.size() < 9)
        return -38;
    std::vector<float> sorted = rmsDB;
    // A damaged cache may hold NaN, which would break the ordering the selection relies on.
    std::replace_if(
        sorted.begin(), sorted.end(), [](float v) { return std::isnan(v); },
        static_cast<float>(kFloorDB));
    double top = *std::max_element(sorted.begin(), sorted.end());
    double loud = std::max(static_cast<double>(percentile(sorted, 0.95)), top - 6);
    double noise = percentile(sorted, 0.1);
    double t = loud > noise + 6 ? std::max(noise + 8, std::min(loud - 12, noise + 14)) : noise + 6;
    return std::min(std::max(t, -60.0), -18.0);
}

AudioEnvelope AudioEnvelope::decode(const json::ObjectReader& reader) {
    if (reader.required<std::int64_t>("version") != kCacheVersion) {
        throw json::DecodeError("Unsupported waveform cache version");
    }
    auto peak = floatsFromLittleEndian(reader.required<json::Bytes>("peak").data);
    auto rms = floatsFromLittleEndian(reader.required<json::Bytes>("rms").data);
    if (peak.size() != rms.size())
        throw json::DecodeError("Mismatched waveform channels");
    return AudioEnvelope(reader.required<double>("hopsPerSecond"),
                         reader.required<double>("duration"), std::move(peak), std::move(rms));
}

void AudioEnvelope::encode(json::ObjectWriter& writer) const {
    writer.set("version", kCacheVersion);
    writer.set("hopsPerSecond", hopsPerSecond);
    writer.set("duration", duration);
    writer.set("peak", json::Bytes{littleEndianBytes(peakDB)});
    writer.set("rms", json::Bytes{littleEndianBytes(rmsDB)});
}

}  // namespace vm

namespace vm {

namespace {

double gainDB(double level, double low, double high) {
    if (level <= low)
        return -std::numeric_limits<double>::infinity();
    return 20 * std::log10(std::min(level, high));
}

}  // namespace

AudioEnvelope AudioEnvelope::withVoiceovers(
    const std::vector<VoiceoverSegment>& segments,
    const std::map<std::string, AudioEnvelope>& takes) const {
    const long n = static_cast<long>(peakDB.size());
    if (segments.empty() || n == 0)
        return *this;
    const double h = hopsPerSecond;
    const auto span = [&](const VoiceoverSegment& s) {
        const long from = std::max(0L, static_cast<long>(std::floor(s.start * h)));
        const long to = std::min(n, static_cast<long>(std::ceil(s.end * h)));
        return std::pair{from, to};
    };
    std::vector<double> gain(static_cast<size_t>(n), 0);
    for (const VoiceoverSegment& s : segments) {
        const double level = std::clamp(s.originalVolume, 0.0, 1.0);
        if (level >= 0.999)
            continue;
        const double g = gainDB(level, 0.00001, 1);
        const auto [from, to] = span(s);
        for (long i = from; i < to; ++i)
            gain[static_cast<size_t>(i)] = std::min(gain[static_cast<size_t>(i)], g);
    }
    std::vector<float> peak = peakDB;
    std::vector<float> rms = rmsDB;
    for (size_t i = 0; i < gain.size(); ++i) {
        if (gain[i] < 0) {
            peak[i] = static_cast<float>(std::max(peak[i] + gain[i], kFloorDB));
            rms[i] = static_cast<float>(std::max(rms[i] + gain[i], kFloorDB));
        }
    }
    for (const VoiceoverSegment& s : segments) {
        if (!s.file)
            continue;
        const double g = s.volume >= 2 ? 20 * std::log10(2.0) : gainDB(s.volume, 0.00001, 2);
        const auto take = takes.find(*s.file);
        const auto [from, to] = span(s);
        for (long i = from; i < to; ++i) {
            double voicePeak = 0;
            double voiceRms = 0;
            if (take != takes.end()) {
                const AudioEnvelope& e = take->second;
                const double t = (static_cast<double>(i) + 0.5) / h - s.start + s.fileOffset;
                if (t < 0 || t > e.duration)
                    continue;
                voicePeak = kFloorDB;
                voiceRms = kFloorDB;
                const long count = static_cast<long>(e.peakDB.size());
                if (count > 0) {
                    const double rate = e.hopsPerSecond;
                    const long first = std::clamp(
                        static_cast<long>(std::floor((t - 0.5 / h) * rate)), 0L, count - 1);
                    const long last = std::clamp(
                        static_cast<long>(std::ceil((t + 0.5 / h) * rate)) - 1, first, count - 1);
                    for (long k = first; k <= last; ++k) {
                        voicePeak = std::max(voicePeak, double(e.peakDB[static_cast<size_t>(k)]));
                        voiceRms = std::max(voiceRms, double(e.rmsDB[static_cast<size_t>(k)]));
                    }
                }
                voicePeak += g;
                voiceRms += g;
            }
            const auto k = static_cast<size_t>(i);
            peak[k] = static_cast<float>(std::max(double(peak[k]), std::max(voicePeak, kFloorDB)));
            rms[k] = static_cast<float>(std::max(double(rms[k]), std::max(voiceRms, kFloorDB)));
        }
    }
    return AudioEnvelope(hopsPerSecond, duration, std::move(peak), std::move(rms));
}

}  // namespace vm
