#pragma once
// The built-in firmware as S-record text lines, copied into the record table by
// three loaders at start-up.

#include "firmware/FirmwareFile.h"

#include <array>
#include <cstdint>
#include <string>

namespace krv9 {

class FirmwareRecords {
public:
    static constexpr std::size_t kTableSize = kMaxFirmwareLines;

    std::array<std::string, kTableSize> strRecordLines; // one S-record per element
    std::int32_t lngRecordLineCount = 0;                // valid lines from element 0

    void LoadFirmwareRecords1(); // elements 0..2999
    void LoadFirmwareRecords2(); // elements 3000..5999
    void LoadFirmwareRecords3(); // elements 6000..end; sets lngRecordLineCount
};

} // namespace krv9
