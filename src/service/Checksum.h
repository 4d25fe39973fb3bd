#pragma once
// PLACEHOLDER (to be replaced): checksum over an address range and the dump line.

#include "image/MemoryImage.h"

#include <string>

namespace krv9 {

class DumpLines {
public:
    LineTable<std::string> strDumpLines;
    void BuildDumpLine(std::int32_t lngLine);
};

} // namespace krv9
