#pragma once
// The service panel's two readers of the memory image: the checksum over a typed address
// range, and the hex-dump text of one 16-byte image line. Neither changes the image.

#include "image/MemoryImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krv9 {

// What a checksum request came to: a sum, or the reason why there is none.
struct ChecksumOutcome {
    enum class Kind {
        Sum,         // `sum` holds the total of the range (0 for a reversed range)
        StartNotHex, // the start box holds no readable address
        StopNotHex,  // the stop box holds no readable address
        OutOfRange,  // a range that is not empty reaches outside 0xC0000..0xFFFFF
    };
    Kind kind = Kind::Sum;
    std::int32_t sum = 0;

    bool HasSum() const { return kind == Kind::Sum; }
    // The box text: the sum in upper-case hex without leading zeros, or the failure in words.
    std::string Text() const;
};

// Reads an address typed in hexadecimal: digits in either case, no prefix, at most eight,
// as one 32-bit two's-complement value (F000 is 61440). A text without any hex digit,
// the empty text included, reads as 0. A text that mixes hex digits with anything else
// (a blank, a prefix, a stray letter) or holds more than eight digits is no address.
std::optional<std::int32_t> ReadHexAddress(std::string_view text);

// The sum of the image bytes from the start address up to and including the stop address.
// A reversed range sums nothing, whatever the addresses; any other range must lie inside
// the image, which is never read outside it.
ChecksumOutcome SumAddressRange(const MemoryImage& image, std::string_view startText,
                                std::string_view stopText);

// The dump text of an image line: its byte address in five upper-case hex digits, a blank,
// then " XX" for each of the 16 bytes, then CR LF (56 characters). The line must lie
// inside the image.
std::string DumpLineText(const MemoryImage& image, std::int32_t line);

class DumpLines {
public:
    LineTable<std::string> strDumpLines; // one dump text per image line, empty until built

    // Replaces strDumpLines[lngLine] with the dump text of that image line. A line outside
    // 0xC000..0xFFFF writes nothing and returns false.
    bool BuildDumpLine(const MemoryImage& image, const std::int32_t& lngLine);
};

} // namespace krv9
