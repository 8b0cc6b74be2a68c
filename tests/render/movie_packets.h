#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vm::testing {

// What an exported file holds, read packet by packet with FFmpeg's demuxer (no decoding).
struct PacketInfo {
    double pts = 0;  // seconds
    bool key = false;
};
struct StreamPackets {
    std::string kind;  // "video" or "audio"
    std::string codec;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    std::vector<PacketInfo> packets;  // in file (decode) order
};
struct MoviePackets {
    std::string format;
    std::vector<StreamPackets> streams;
    const StreamPackets* stream(const std::string& kind) const;
};

std::optional<MoviePackets> readMoviePackets(const std::filesystem::path& path);

}  // namespace vm::testing
