#include "image/MemoryImage.h"

#include "image/HexText.h"

namespace krv9 {

void MemoryImage::ClearMemoryImage() {
    for (std::int32_t line = kFirstLine; line <= kLastLine; ++line) {
        intImageData[line].fill(kErasedByte);
        blnLinePresent[line] = false;
    }
}

void MemoryImage::StoreByte(std::int64_t line, int column, std::int16_t value) {
    // Both lookups throw before anything is written, so a refused byte leaves no flag.
    std::int16_t& cell = intImageData[line].at(static_cast<std::size_t>(column));
    if (value < 0xFF) blnLinePresent[line] = true;
    cell = value;
}

namespace {

// Where the fields of one S-record type stand (character positions from 1).
struct MotLayout {
    std::size_t lineDigits; // address without its last digit: the image line
    std::size_t columnPos;  // the address's last digit: the column
    std::size_t firstData;
    int overhead; // count bytes that are not data (address and checksum)
};

constexpr MotLayout kMotLayouts[] = {
    {3, 8, 9, 3},   // S1: 16-bit address
    {5, 10, 11, 4}, // S2: 24-bit address
    {7, 12, 13, 5}, // S3: 32-bit address
};

} // namespace

void MemoryImage::ParseMotLine(std::string strRecordLine) {
    intParseError = ParseCode::Accepted;
    if (strRecordLine.empty() || strRecordLine[0] != 'S') {
        intParseError = ParseCode::NoRecordMark;
        return;
    }
    const char typeChar = strRecordLine.size() > 1 ? strRecordLine[1] : '\0';
    const int type = (typeChar >= '0' && typeChar <= '9') ? typeChar - '0' : 0;
    if (type == 0 || type > 3) return; // headers, counts and terminators carry no data

    const MotLayout& layout = kMotLayouts[type - 1];
    const int count = static_cast<int>(HexField(strRecordLine, 3, 2));
    std::int64_t line = HexField(strRecordLine, 5, layout.lineDigits);
    int column = static_cast<int>(HexField(strRecordLine, layout.columnPos, 1));
    const int n = count - layout.overhead;

    for (int k = 0; k < n; ++k) {
        const auto value =
            static_cast<std::int16_t>(HexField(strRecordLine, layout.firstData + 2 * k, 2));
        StoreByte(line, column, value);
        if (++column > 15) {
            column = 0;
            ++line;
        }
    }
}

} // namespace krv9
