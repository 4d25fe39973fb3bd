// Any text line given to the Intel HEX parser, as the first line of a file (segment 0),
// ends with one of its codes; a refused line stores nothing, and a data record can never
// miss the image (code 5) before a segment record has named another segment.
#include "files/FileLoading.h"
#include "image/HexText.h"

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
    krv9::HexSegment segment;
    try {
        krv9::ParseHexLine(image, line, segment);
    } catch (const krv9::HexLineTooLong&) {
        if (size <= krv9::kMaxHexLineLength) std::abort();
        return 0;
    }
    using Code = krv9::ParseCode;
    switch (image.intParseError) {
    case Code::Accepted:
        stored = true;
        break;
    case Code::ShortLine:
    case Code::CountAbove16:
    case Code::LengthMismatch:
    case Code::BadTypeDigit:
    case Code::PastLineEnd:
    case Code::BadChecksum:
    case Code::NoRecordMark:
    case Code::UnknownType:
        if (!LineUntouched(image, line)) std::abort();
        break;
    default:
        std::abort(); // OutsideImage cannot happen: in segment 0 every load address fits
    }
    return 0;
}
