#include "timeline/waveform_cache.h"

#include <cmath>

#include "base/file_io.h"

namespace vm {

namespace {

constexpr const char* kSourceDurationKey = "sourceDuration";

}  // namespace

bool WaveformCache::fits(double recordingDuration) const {
    const double madeFor = sourceDuration.value_or(envelope.duration);
    return !envelope.peakDB.empty() && std::abs(madeFor - recordingDuration) < kDurationSlack;
}

WaveformCache WaveformCache::decode(const json::ObjectReader& reader) {
    return {AudioEnvelope::decode(reader), reader.optional<double>(kSourceDurationKey)};
}

void WaveformCache::encode(json::ObjectWriter& writer) const {
    envelope.encode(writer);
    writer.set(kSourceDurationKey, sourceDuration);
}

Result<WaveformCache> readWaveformCache(const std::filesystem::path& recordingFolder) {
    auto text = readFile(recordingFolder / kWaveformCacheFileName);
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
