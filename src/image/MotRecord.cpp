#include "image/MotRecord.h"

#include "image/HexText.h"

#include <array>

namespace krv9 {

namespace {

constexpr std::size_t kTypePos = 1;         // index of the type digit
constexpr std::size_t kFirstCountedPos = 4; // index of the first pair the count covers
constexpr int kChecksumBytes = 1;
constexpr int kSumOfGoodRecord = 0xFF; // count + fields + checksum, low byte

// Address bytes of each record type S0..S9: S0, S1, S5 and S9 carry 16 bits, S2, S6 and S8
// 24 bits, S3 and S7 32 bits; S4 is no type of the format and carries none.
constexpr std::array<int, 10> kAddressBytes = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

// The byte of the two hex digits at `index`, or -1 when either is missing or not hex.
int HexPair(std::string_view line, std::size_t index) {
    if (index + 1 >= line.size()) return -1;
    const int high = HexDigitValue(line[index]);
    const int low = HexDigitValue(line[index + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

} // namespace

int MotRecordType(std::string_view line) {
    const char c = line.size() > kTypePos ? line[kTypePos] : '\0';
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

ParseCode::Value ReadMotRecord(std::string_view line, MotRecord& record) {
    if (line.empty() || line[0] != 'S') return ParseCode::NoRecordMark;
    const int type = MotRecordType(line);
    const int count = HexPair(line, kFirstCountedPos - 2);
    const int addressBytes = kAddressBytes[static_cast<std::size_t>(type)];
    if (count < addressBytes + kChecksumBytes || line.size() < MotRecordLength(count))
        return ParseCode::LengthMismatch;

    std::vector<int> bytes; // address, data, checksum
    int sum = count;
    for (int k = 0; k < count; ++k) {
        const int byte = HexPair(line, kFirstCountedPos + 2 * static_cast<std::size_t>(k));
        if (byte < 0) return ParseCode::BadChecksum;
        bytes.push_back(byte);
        sum += byte;
    }
    if ((sum & 0xFF) != kSumOfGoodRecord) return ParseCode::BadChecksum;

    record = MotRecord{type, count, 0, {}};
    if (!IsMotDataType(type)) return ParseCode::Accepted;
    for (int k = 0; k < addressBytes; ++k)
        record.address = record.address * 256 + bytes[static_cast<std::size_t>(k)];
    record.data.assign(bytes.begin() + addressBytes, bytes.end() - kChecksumBytes);
    return ParseCode::Accepted;
}

} // namespace krv9
