#include "image/MemoryImage.h"

#include "image/MotRecord.h"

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

void MemoryImage::ParseMotLine(std::string strRecordLine) {
    intParseError = ParseCode::Accepted;
    if (strRecordLine.empty() || strRecordLine[0] != 'S') {
        intParseError = ParseCode::NoRecordMark;
        return;
    }
    // Headers, counts and terminators carry no data.
    if (!IsMotDataType(MotRecordType(strRecordLine))) return;

    // A line cut short or changed in transit is refused whole: its bytes would otherwise go
    // to the device as if they were the firmware.
    MotRecord record;
    intParseError = ReadMotRecord(strRecordLine, record);
    if (intParseError != ParseCode::Accepted) return;
    for (std::size_t k = 0; k < record.data.size(); ++k) {
        const std::int64_t address = record.address + static_cast<std::int64_t>(k);
        StoreByte(address / 16, static_cast<int>(address % 16), record.data[k]);
    }
}

} // namespace krv9
