/*
 * Implements the helpers that pick fields out of received frames and format log text. The
 * long-frame readers index a vector of at least kLongFrameSize bytes: the checksum sums bytes
 * 2..1030, the erase list reads four-byte big-endian words from byte 4, and the program address is
 * three big-endian bytes at 4..6.
 */
#include "LineBytes.h"

#include <algorithm>
#include <cstdio>

namespace krv9sim {

std::string Hex(unsigned value, int digits) {
    char text[16];
    // The width comes from digits: Hex(0x5, 2) gives "05".
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string LogText(const std::string& text) {
    if (text.empty()) return "\"\"";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The blank 0x20 is excluded, so a space shows as \x20 and log fields stay split on
        // blanks.
        if (byte > 0x20 && byte < 0x7F)
            out += c;
        else
            out += "\\x" + Hex(byte, 2);
    }
    return out;
}

bool Starts(const std::vector<std::uint8_t>& bytes, std::size_t at, std::string_view lead) {
    return bytes.size() >= at + lead.size() &&
           std::equal(lead.begin(), lead.end(), bytes.begin() + static_cast<long>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::uint8_t LongChecksum(const std::vector<std::uint8_t>& frame) {
    unsigned sum = 0;
    for (std::size_t i = 2; i < kLongFrameSize - 1; ++i)
        sum += frame[i];
    return static_cast<std::uint8_t>(sum & 0xFF);
}

std::vector<std::uint32_t> EraseList(const std::vector<std::uint8_t>& frame) {
    std::vector<std::uint32_t> list;
    // i stops at 1024, so at most 256 addresses from bytes 4..1027 are read; a list without FF FF
    // FF FF ends there.
    for (std::size_t i = 4; i + 3 < kLongFrameSize - 1; i += 4) {
        const std::uint32_t address = std::uint32_t{frame[i]} << 24 |
                                      std::uint32_t{frame[i + 1]} << 16 |
                                      std::uint32_t{frame[i + 2]} << 8 | frame[i + 3];
        if (address == kEndOfList) break;
        list.push_back(address);
    }
    return list;
}

std::uint32_t ProgramAddress(const std::vector<std::uint8_t>& frame) {
    return std::uint32_t{frame[4]} << 16 | std::uint32_t{frame[5]} << 8 | frame[6];
}

} // namespace krv9sim
