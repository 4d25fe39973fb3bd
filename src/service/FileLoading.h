#pragma once
// Replacing the memory image with the contents of a file: the Intel HEX line parser, and
// the file reader that hands every line to the parser that the file's name selects.

#include "image/MemoryImage.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace krv9 {

// An Intel HEX line longer than its 16-bit length count can hold (32767 characters).
class HexLineTooLong : public std::length_error {
public:
    HexLineTooLong() : std::length_error("Intel HEX line longer than 32767 characters") {}
};

inline constexpr std::size_t kMaxHexLineLength = 32767;

// Parses one Intel HEX line (without its line end) into the image and leaves its code in
// image.intParseError: 0 accepted, 1 short line, 2 count above 16, 3 length not 2n + 11,
// 4 bad type digit, 5 line outside the image, 7 record past its line's end, 8 checksum,
// 9 no ':', 10 type 4..9. A refused line stores nothing. A data record at load address A
// goes to byte address 0xC0000 + A, so its bytes land in image line 0xC000 + A / 16 from
// column A % 16 on. Throws HexLineTooLong for a line over 32767 characters.
void ParseHexLine(MemoryImage& image, std::string_view strRecordLine);

// Intel HEX when the last three characters of the path read "HEX" in any case; every
// other path (a shorter one too) is read as Motorola S-records.
bool IsIntelHexPath(std::string_view strPath);

// How a file load ended.
struct LoadOutcome {
    enum class Kind {
        Loaded,        // every line accepted
        BadLine,       // a parser refused line `lineNumber` with `code`
        FileOpenError, // not opened (image unchanged), or failed while read or parsed
    };
    Kind kind = Kind::Loaded;
    std::int16_t code = 0;
    std::int32_t lineNumber = 0; // counted from 1 over every line, blank ones included

    // 1 when the whole file was read, 0 after a failure.
    std::uint8_t Result() const { return kind == Kind::Loaded ? 1 : 0; }
    // "Error Code = N ; line number = M" or "File Open Error"; empty when loaded.
    std::string Text() const;
};

// Reads the file at strPath (a path in the file system's own encoding) into the image.
// A file that cannot be opened (missing, not a regular file, no access, empty path)
// leaves the image as it was. Otherwise the image is cleared and the lines, ended by
// CR LF, LF or a lone CR, are parsed in order until the first refused one; the lines
// before a failure stay loaded.
LoadOutcome LoadFile(MemoryImage& image, const std::string& strPath);

} // namespace krv9
