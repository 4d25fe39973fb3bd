#pragma once
// One Motorola S-record line read field by field: "S", the type digit, the count, then the
// count's bytes as pairs of hex digits (address, data, checksum). The one reading of a
// record's count and checksum, shared by the line parser and the firmware file's rules.

#include "image/MemoryImage.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace krv9 {

struct MotRecord {
    int type = 0;                   // character 2 as a decimal digit; 0 for any other character
    int count = 0;                  // bytes after the count field: address, data and checksum
    std::int64_t address = 0;       // S1, S2 and S3: where the first data byte goes
    std::vector<std::uint8_t> data; // S1, S2 and S3: the data bytes
};

// S1 (16-bit address), S2 (24-bit) and S3 (32-bit): the records that carry image bytes.
constexpr bool IsMotDataType(int type) {
    return type >= 1 && type <= 3;
}

// The type digit of an S-record line (character 2); 0 when it is missing or not a decimal
// digit, as the line parser has always read it.
int MotRecordType(std::string_view line);

// Characters that a record of `count` bytes fills: "S", type, count field, the pairs.
constexpr std::size_t MotRecordLength(int count) {
    return 4 + 2 * static_cast<std::size_t>(count);
}

// Reads the record on `line`, which begins with "S", and checks what its count promises:
// LengthMismatch when the line ends before the count field or before the count's pairs,
// or when the count leaves no room for the type's address and checksum; BadChecksum when a
// counted pair is not two hex digits (either case) or the checksum does not hold (the low
// byte of the sum of the count, address and data bytes, one's complemented). Characters
// after the checksum are not read. Fills `record` (address and data for S1..S3) only when
// it returns Accepted.
ParseCode::Value ReadMotRecord(std::string_view line, MotRecord& record);

} // namespace krv9
