#pragma once
// The built-in firmware lines, generated at build time from krv9-e5100.mot.

#include <cstddef>

namespace krv9::firmware_data {

extern const std::size_t kLineCount;
extern const char* const kLines[]; // kLineCount lines, without line ends

} // namespace krv9::firmware_data
