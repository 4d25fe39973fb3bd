// Any text line given to the S-record parser either stores inside the image, is refused
// with its code (3 for a line short of its count, 8 for a checksum that does not hold, 9
// without the record mark) or stops with ImageRangeError.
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
    switch (image.intParseError) {
    case krv9::ParseCode::Accepted:
    case krv9::ParseCode::LengthMismatch:
    case krv9::ParseCode::BadChecksum:
    case krv9::ParseCode::NoRecordMark:
        break;
    default:
        std::abort();
    }
    return 0;
}
