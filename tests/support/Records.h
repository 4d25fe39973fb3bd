#pragma once
// Builders of the lines and frames that tests feed in: Intel HEX and S-records with their
// checksums, and the 1032-byte flash-link frame with the device's checksum rule. Written
// here once, independent of the code under test, so a fault in the system's own builders
// cannot hide in a test's.

#include "frames/FrameRules.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace krv9::test {

inline std::string Hex2(int value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// Appends each byte as two hex digits and adds it to `sum`. Lines are built by appending
// only: GCC 12 at -O3 reports a false overlap (-Wrestrict) in "text" + std::string.
inline void AppendHex(std::string& line, int& sum, const std::vector<int>& bytes) {
    for (int b : bytes) {
        line += Hex2(b);
        sum += b;
    }
}

// An Intel HEX record with a correct checksum (plus `checksumDelta`).
inline std::string HexRecord(int count, int address, int type, const std::vector<int>& data,
                             int checksumDelta = 0) {
    std::string line(1, ':');
    int sum = 0;
    AppendHex(line, sum, {count, address >> 8, address & 0xFF, type});
    AppendHex(line, sum, data);
    line += Hex2(-sum + checksumDelta);
    return line;
}

// An Intel HEX data record.
inline std::string HexRecord(int address, const std::vector<int>& data) {
    return HexRecord(static_cast<int>(data.size()), address, 0, data);
}

// An extended segment address record (type 02) naming `segment`.
inline std::string SegmentRecord(int segment) {
    return HexRecord(2, 0x0000, 2, {segment >> 8, segment & 0xFF});
}

// A well-formed S1, S2 or S3 record (2, 3 or 4 address bytes) with its count and checksum.
inline std::string SRecord(int type, std::uint32_t address, const std::vector<int>& data) {
    const int addressBytes = type + 1;
    std::vector<int> head{addressBytes + static_cast<int>(data.size()) + 1}; // the count
    for (int i = addressBytes - 1; i >= 0; --i)
        head.push_back(static_cast<int>((address >> (8 * i)) & 0xFF));
    std::string line(1, 'S');
    line += std::to_string(type);
    int sum = 0;
    AppendHex(line, sum, head);
    AppendHex(line, sum, data);
    line += Hex2(~sum);
    return line;
}

// An S2 record (24-bit address) holding `data`.
inline std::string S2Record(std::uint32_t address, const std::vector<int>& data) {
    return SRecord(2, address, data);
}

// The checksum as the device checks it: the low byte of the plain sum of a frame's bytes
// from index 2 up to, not including, the checksum in its last byte.
inline std::uint8_t SumFromByte2(const std::vector<std::uint8_t>& frame) {
    unsigned sum = 0;
    for (std::size_t i = 2; i + 1 < frame.size(); ++i)
        sum += frame[i];
    return static_cast<std::uint8_t>(sum);
}

// A long frame: FF FE, the two command letters, `params` from byte 4, 0xFF filling the
// rest, and the checksum in the last byte.
inline std::vector<std::uint8_t> LongFrame(const std::string& command,
                                           const std::vector<std::uint8_t>& params) {
    std::vector<std::uint8_t> frame(kLongFrameSize, 0xFF);
    frame[1] = 0xFE;
    frame[2] = static_cast<std::uint8_t>(command[0]);
    frame[3] = static_cast<std::uint8_t>(command[1]);
    std::copy(params.begin(), params.end(), frame.begin() + 4);
    frame.back() = SumFromByte2(frame);
    return frame;
}

} // namespace krv9::test
