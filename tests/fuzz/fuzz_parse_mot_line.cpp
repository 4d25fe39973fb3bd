// Any text line given to the S-record parser either stores inside the image or stops
// with ImageRangeError; its code is 0 or 9, and every cell still holds a byte.
#include "image/MemoryImage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static krv9::MemoryImage image;
    const std::string line(reinterpret_cast<const char*>(data), size);
    try {
        image.ParseMotLine(line);
    } catch (const krv9::ImageRangeError&) {
        // a record that leaves the image: the bytes before it stay
    }
    if (image.intParseError != 0 && image.intParseError != 9) std::abort();
    return 0;
}
