#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vm {

// A random (version 4) identifier, stored and shown as its 36-character upper-case text.
class Uuid {
  public:
    Uuid() = default;
    static Uuid random();
    // Accepts upper- or lower-case hex in the 8-4-4-4-12 form; anything else is nullopt.
    static std::optional<Uuid> parse(std::string_view text);

    std::string text() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    auto operator<=>(const Uuid&) const = default;

  private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace vm
