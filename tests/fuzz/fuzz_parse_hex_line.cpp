// Any text line given to the Intel HEX parser as the first line of a file (segment 0),
// into a cleared image, ends with one of its codes, or with HexLineTooLong for a line over
// 32767 characters. A refused line stores nothing anywhere in the image. An accepted one
// stores only into the image line that its load address names, no more bytes than its
// count; every cell still holds a byte, and the line is flagged exactly when it holds a
// byte below 0xFF. A data record can never miss the image (code 5) before a segment
// record has named another segment.
#include "ImageChecks.h"

#include "image/HexText.h"
#include "files/FileLoading.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static krv9::MemoryImage image;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    krv9::HexSegment segment;
    try {
        krv9::ParseHexLine(image, line, segment);
    } catch (const krv9::HexLineTooLong&) {
        krv9::fuzz::Require(size > krv9::kMaxHexLineLength, "only a line over 32767 is too long");
        krv9::fuzz::Require(krv9::fuzz::ScanImage(image).unchanged, "a long line stores nothing");
        return 0;
    }
    const krv9::fuzz::ImageScan scan = krv9::fuzz::ScanImage(image);
    using Code = krv9::ParseCode;
    switch (image.intParseError) {
    case Code::Accepted:
        if (!scan.unchanged) {
            // The load address's first three digits name the line, from the bottom of
            // the image in segment 0.
            const std::int64_t imageLine = krv9::kFirstLine + krv9::HexField(line, 4, 3);
            krv9::fuzz::Require(scan.firstChanged / 16 == imageLine &&
                                    scan.lastChanged / 16 == imageLine,
                                "a record stores only into the line its load address names");
            krv9::fuzz::Require(scan.Span() <= krv9::HexField(line, 2, 2),
                                "a record stores no more bytes than its count");
        }
        break;
    case Code::ShortLine:
    case Code::CountAbove16:
    case Code::LengthMismatch:
    case Code::BadTypeDigit:
    case Code::PastLineEnd:
    case Code::BadChecksum:
    case Code::NoRecordMark:
    case Code::UnknownType:
        krv9::fuzz::Require(scan.unchanged, "a refused line stores nothing");
        break;
    default:
        // OutsideImage cannot happen: in segment 0 every load address fits.
        krv9::fuzz::Require(false, "a code the Intel HEX parser gives, other than 5");
    }
    krv9::fuzz::RequireCellsAndFlags(scan);

    if (!scan.unchanged) krv9::fuzz::Restore(image);
    return 0;
}
