#pragma once
// Reading hexadecimal fields out of record text the way the loaders always have:
// a field is read up to its first non-hex character, and a field without any hex
// digit (also one beyond the end of the line) reads as 0.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace krv9 {

// Value of the hex digit c (either case), or -1 when c is not a hex digit.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads up to `digits` characters starting at character position `firstPos`
// (counted from 1, as record layouts are usually given) as one hex number.
constexpr std::uint32_t HexField(std::string_view text, std::size_t firstPos, std::size_t digits) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const std::size_t index = firstPos - 1 + i;
        if (index >= text.size()) break;
        const int digit = HexDigitValue(text[index]);
        if (digit < 0) break;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Hexadecimal as the writer shows it: upper-case digits, no prefix, padded with "0" to at
// least `width` digits (no padding by default).
inline std::string UpperHex(std::uint32_t value, int width = 1) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", width, value);
    return text;
}

// An image address as the writer shows it in text: five upper-case hex digits, the width
// of the 20-bit range ("C1400", "0A500").
inline constexpr int kAddressDigits = 5;
inline std::string AddressText(std::uint32_t address) {
    return UpperHex(address, kAddressDigits);
}

// A byte as two upper-case hex digits ("0D").
inline constexpr int kByteDigits = 2;
inline std::string ByteText(std::uint32_t byte) {
    return UpperHex(byte, kByteDigits);
}

// The status text of an image line: its byte address, line x 16 ("C0000" for 0xC000).
inline std::string LineAddressText(std::int32_t line) {
    return UpperHex(static_cast<std::uint32_t>(line)) + "0";
}

} // namespace krv9
