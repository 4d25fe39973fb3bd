#pragma once
// The service word that, typed into the pin field, widens the flash erase and write to
// the top 4 KB (0xFF000..0xFFFFF). Compared exactly: case-sensitive, whole text, no trimming.

#include <string_view>

namespace krv9 {

inline constexpr std::string_view kHiddenModeWord = "TORQUAL";

inline bool IsHiddenModeWord(std::string_view text) {
    return text == kHiddenModeWord;
}

} // namespace krv9
