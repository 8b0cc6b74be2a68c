#include "timeline/waveform_cache.h"

#include "base/file_io.h"

namespace vm {

Result<AudioEnvelope> readWaveformCache(const std::filesystem::path& recordingFolder) {
    auto text = readFile(recordingFolder / kWaveformCacheFileName);
    if (!text)
        return text.error();
    return json::decodeDocument<AudioEnvelope>(*text);
}

Result<void> writeWaveformCache(const std::filesystem::path& recordingFolder,
                                const AudioEnvelope& envelope) {
    auto text = json::encodeDocument(envelope);
    if (!text)
        return text.error();
    return writeFileAtomically(recordingFolder / kWaveformCacheFileName, *text);
}

}  // namespace vm
