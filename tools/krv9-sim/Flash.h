// The simulated device's flash: 256 KB at 0xC0000..0xFFFFF, erased by block to 0xFF and
// programmed like real NOR flash (a write can only clear bits), so a missed erase shows.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace krv9sim {

class Flash {
public:
    static constexpr std::uint32_t kBase = 0xC0000;
    static constexpr std::uint32_t kSize = 0x40000;
    static constexpr std::uint32_t kEnd = kBase + kSize; // one past the last address

    Flash() { bytes_.fill(0x00); }

    static bool Contains(std::uint32_t address) { return address >= kBase && address < kEnd; }

    // Sets the whole block that holds `address` to 0xFF; false when no block holds it.
    bool EraseBlockAt(std::uint32_t address);
    // Sets [first, last] to 0xFF (both inside the flash).
    void EraseRange(std::uint32_t first, std::uint32_t last);
    // flash[a] &= data for every byte; bytes that fall outside the flash are dropped.
    void Program(std::uint32_t address, std::span<const std::uint8_t> data);

    std::uint8_t At(std::uint32_t address) const { return bytes_[address - kBase]; }

    // Both return an error text, empty on success.
    std::string Load(const std::string& path);
    std::string Save(const std::string& path) const;

private:
    std::array<std::uint8_t, kSize> bytes_{};
};

} // namespace krv9sim
