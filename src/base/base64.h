#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vm::base64 {

std::string encode(const std::uint8_t* data, size_t size);
inline std::string encode(const std::vector<std::uint8_t>& bytes) {
    return encode(bytes.data(), bytes.size());
}
// Standard alphabet with padding; nullopt for any other character or a bad length.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace vm::base64
