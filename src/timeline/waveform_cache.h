#pragma once

#include <filesystem>

#include "base/error.h"
#include "timeline/audio_envelope.h"

namespace vm {

// The envelope cache that lives beside a recording's movie.
inline constexpr const char* kWaveformCacheFileName = "waveform.json";

// Reads and decodes "waveform.json" of a recording folder. A missing, unreadable or damaged
// file is an error (decoding errors carry the texts of AudioEnvelope::decode); the caller
// then treats the cache as absent. Any thread.
Result<AudioEnvelope> readWaveformCache(const std::filesystem::path& recordingFolder);

// Encodes the envelope and replaces "waveform.json" of a recording folder atomically, so a
// reader never meets a torn cache. Fails, writing nothing, on a non-finite number or a write
// error. Any thread.
Result<void> writeWaveformCache(const std::filesystem::path& recordingFolder,
                                const AudioEnvelope& envelope);

}  // namespace vm
