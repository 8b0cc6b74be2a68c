#include "timeline/waveform_cache.h"

#include <algorithm>
#include <cmath>

#include "base/file_io.h"
#include "timeline/audio_waveform_extractor.h"

namespace vm {

namespace {

constexpr const char* kSourceDurationKey = "sourceDuration";
// Two levels of 4 bytes, as Base64 (4 characters for 3 bytes), each character at worst
// written escaped in 2 bytes.
constexpr double kMostBytesPerHop = 2 * 4 * 4.0 / 3 * 2;
constexpr double kMargin = 1.5;
// The keys and numbers around the two level lists.
constexpr double kFixedBytes = 4096;

}  // namespace

bool WaveformCache::fits(double recordingDuration) const {
    const double madeFor = sourceDuration.value_or(envelope.duration);
    return !envelope.peakDB.empty() && std::abs(madeFor - recordingDuration) < kDurationSlack;
}

std::uint64_t WaveformCache::mostBytes(double recordingDuration) {
    const double length = std::isnan(recordingDuration) ? 0 : std::max(recordingDuration, 0.0);
    const double hops =
        std::ceil((length + kDurationSlack) * AudioWaveformExtractor::kHopsPerSecond) + 1;
    const double bytes = kFixedBytes + hops * kMostBytesPerHop * kMargin;
    // Within what an integer holds, whatever length a damaged event log claims.
    constexpr double kAny = 9e18;
    return static_cast<std::uint64_t>(std::min(bytes, kAny));
}

WaveformCache WaveformCache::decode(const json::ObjectReader& reader) {
    return {AudioEnvelope::decode(reader), reader.optional<double>(kSourceDurationKey)};
}

void WaveformCache::encode(json::ObjectWriter& writer) const {
    envelope.encode(writer);
    writer.set(kSourceDurationKey, sourceDuration);
}

Result<WaveformCache> readWaveformCache(const std::filesystem::path& recordingFolder,
                                        double recordingDuration) {
    auto text = readFile(recordingFolder / kWaveformCacheFileName,
                         WaveformCache::mostBytes(recordingDuration));
    if (!text)
        return text.error();
    return json::decodeDocument<WaveformCache>(*text);
}

Result<void> writeWaveformCache(const std::filesystem::path& recordingFolder,
                                const WaveformCache& cache) {
    auto text = json::encodeDocument(cache);
    if (!text)
        return text.error();
    return writeFileAtomically(recordingFolder / kWaveformCacheFileName, *text);
}

}  // namespace vm
