#include "render/click_sound.h"

#include <cmath>
#include <numbers>
#include <system_error>

#include "base/file_io.h"
#include "base/paths.h"

namespace vm {

namespace {

constexpr int kSampleRate = 48000;
constexpr int kSampleCount = 2880;
constexpr uint64_t kNoiseSeed = 0x5EEDC11C;

void putU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

void putU16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

std::vector<int16_t> ClickSoundLibrary::synthesize() {
    const double twoPi = 2 * std::numbers::pi;
    std::vector<int16_t> samples(kSampleCount);
    uint64_t state = kNoiseSeed;
    for (int i = 0; i < kSampleCount; ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        double s = 0.8 * std::sin(twoPi * 1750 * t) * std::exp(-t / 0.008) +
                   0.5 * std::sin(twoPi * 820 * t) * std::exp(-t / 0.016);
        if (t < 0.003) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            double u = static_cast<double>(state >> 11) * 0x1.0p-53;
            s += std::exp(-t / 0.0012) * 0.5 * (2 * u - 1);
        }
        if (t < 0.001) {
            s *= t / 0.001;
        }
        if (double r = 0.06 - t; r < 0.012) {
            s *= r / 0.012;
        }
        s *= 0.55;
        samples[i] = s >= 1 ? int16_t{32767} : static_cast<int16_t>(std::max(s, -1.0) * 32767);
    }
    return samples;
}

std::string ClickSoundLibrary::wavData(const std::vector<int16_t>& samples) {
    auto dataSize = static_cast<uint32_t>(samples.size() * 2);
    std::string out;
    out.reserve(44 + dataSize);
    out += "RIFF";
    putU32(out, 36 + dataSize);
    out += "WAVEfmt ";
    putU32(out, 16);
    putU16(out, 1);
    putU16(out, 1);
    putU32(out, kSampleRate);
    putU32(out, kSampleRate * 2);
    putU16(out, 2);
    putU16(out, 16);
    out += "data";
    putU32(out, dataSize);
    for (int16_t s : samples) {
        putU16(out, static_cast<uint16_t>(s));
    }
    return out;
}

std::optional<std::filesystem::path> ClickSoundLibrary::url() {
    std::filesystem::path folder = paths::applicationSupport();
    std::filesystem::path file = folder / kFileName;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        return file;
    }
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        return std::nullopt;
    }
    if (!writeFileAtomically(file, wavData(synthesize()))) {
        return std::nullopt;
    }
    return file;
}

}  // namespace vm
