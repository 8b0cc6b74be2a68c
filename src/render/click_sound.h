#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vm {

// The click sound laid under recorded clicks: 60 ms of 16-bit mono PCM at 48 kHz,
// synthesized on first use into "click-tick-v2.wav" in the application's data folder and
// read from there ever after. The synthesis is deterministic (fixed noise seed), so the
// file is byte-for-byte the same on every machine and run.
class ClickSoundLibrary {
  public:
    ClickSoundLibrary() = delete;

    static constexpr const char* kFileName = "click-tick-v2.wav";

    // The file's path, made (folder and file, written atomically) when it is not there
    // yet; an existing file is returned as it is, whatever it holds. Absent when the
    // folder cannot be made or the file cannot be written. Any thread; takes no lock.
    static std::optional<std::filesystem::path> url();

  private:
    static std::vector<int16_t> synthesize();
    static std::string wavData(const std::vector<int16_t>& samples);
};

}  // namespace vm
