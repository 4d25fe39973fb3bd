#pragma once
// The built-in firmware lines, generated at build time from krv9-e5100.mot.

#include <cstddef>
#include <string_view>

namespace krv9::firmware_data {

extern const std::size_t kLineCount;
extern const std::string_view kLines[];

} // namespace krv9::firmware_data
