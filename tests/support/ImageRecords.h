#pragma once
// Record lines for the loaders' tests, built with correct counts and checksums, and
// comparisons of whole memory images.

#include "image/MemoryImage.h"

#include <cstdio>
#include <string>
#include <vector>

namespace krv9::test {

inline std::string Hex2(int value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// An Intel HEX record with a correct checksum (plus `checksumDelta`).
inline std::string HexRecord(int count, int address, int type, const std::vector<int>& data,
                             int checksumDelta = 0) {
    std::string line = ":" + Hex2(count) + Hex2(address >> 8) + Hex2(address) + Hex2(type);
    int sum = count + (address >> 8) + (address & 0xFF) + type;
    for (int b : data) {
        line += Hex2(b);
        sum += b;
    }
    return line + Hex2(-sum + checksumDelta);
}

inline std::string HexRecord(int address, const std::vector<int>& data) {
    return HexRecord(static_cast<int>(data.size()), address, 0, data);
}

// An extended segment address record (type 02) naming `segment`.
inline std::string SegmentRecord(int segment) {
    return HexRecord(2, 0x0000, 2, {segment >> 8, segment & 0xFF});
}

// An S2 record (24-bit address) holding `data`.
inline std::string S2Record(int address, const std::vector<int>& data) {
    const int count = static_cast<int>(data.size()) + 4;
    std::string line =
        "S2" + Hex2(count) + Hex2(address >> 16) + Hex2(address >> 8) + Hex2(address);
    int sum = count + (address >> 16) + ((address >> 8) & 0xFF) + (address & 0xFF);
    for (int b : data) {
        line += Hex2(b);
        sum += b;
    }
    return line + Hex2(~sum);
}

// True when every cell is 0xFF and no line is flagged.
inline bool IsCleared(const MemoryImage& image) {
    for (std::int32_t line = kFirstLine; line <= kLastLine; ++line) {
        if (image.blnLinePresent[line]) return false;
        for (std::int16_t cell : image.intImageData[line])
            if (cell != kErasedByte) return false;
    }
    return true;
}

// Every cell and every line flag the same.
inline bool SameCellsAndFlags(const MemoryImage& a, const MemoryImage& b) {
    return a.intImageData == b.intImageData && a.blnLinePresent == b.blnLinePresent;
}

} // namespace krv9::test
