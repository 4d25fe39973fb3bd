// Any text line given to the Intel HEX parser ends with one of its codes; a refused line
// stores nothing, and a data record can never miss the image (code 5).
#include "image/HexText.h"
#include "service/FileLoading.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// A record can only store into the image line its load address names.
bool LineUntouched(const krv9::MemoryImage& image, std::string_view line) {
    const std::int64_t imageLine = krv9::kFirstLine + krv9::HexField(line, 4, 3);
    if (image.blnLinePresent[imageLine]) return false;
    for (std::int16_t cell : image.intImageData[imageLine])
        if (cell != krv9::kErasedByte) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static krv9::MemoryImage image;
    static bool stored = false; // clear only after a line that may have stored bytes
    if (stored) image.ClearMemoryImage();
    stored = false;

    const std::string_view line(reinterpret_cast<const char*>(data), size);
    try {
        krv9::ParseHexLine(image, line);
    } catch (const krv9::HexLineTooLong&) {
        if (size <= krv9::kMaxHexLineLength) std::abort();
        return 0;
    }
    switch (image.intParseError) {
    case 0:
        stored = true;
        break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9:
    case 10:
        if (!LineUntouched(image, line)) std::abort();
        break;
    default:
        std::abort(); // 5 cannot happen: every load address lies inside the image
    }
    return 0;
}
