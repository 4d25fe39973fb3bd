/*
 * Three loaders each copy one slice of the generated lines into the record table. Each slice stops
 * at kLineCount, so table elements past it are left as they were. With 4200 lines, loader 2 copies
 * elements 3000..4199 and loader 3 copies none. Only the third loader sets the count.
 */
#include "firmware/FirmwareRecords.h"

#include "firmware/FirmwareData.h"

#include <algorithm>

namespace krv9 {

namespace {

// Copies the built-in lines [first, last) that exist into the table.
void CopyLines(std::array<std::string, FirmwareRecords::kTableSize>& table, std::size_t first,
               std::size_t last) {
    last = std::min(last, firmware_data::kLineCount);
    for (std::size_t i = first; i < last; ++i)
        table[i] = std::string(firmware_data::kLines[i]);
}

} // namespace

void FirmwareRecords::LoadFirmwareRecords1() {
    CopyLines(strRecordLines, 0, 3000);
}

void FirmwareRecords::LoadFirmwareRecords2() {
    CopyLines(strRecordLines, 3000, 6000);
}

void FirmwareRecords::LoadFirmwareRecords3() {
    CopyLines(strRecordLines, 6000, kTableSize);
    lngRecordLineCount = static_cast<std::int32_t>(firmware_data::kLineCount);
}

} // namespace krv9
