#pragma once
// Replacing the memory image with the contents of a file: the Intel HEX line parser, and
// the file reader that hands every line to the parser that the file's name selects.

#include "image/MemoryImage.h"

#include <cstdint>
#include <optional>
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

// What one Intel HEX file carries from line to line: the segment S named by its last
// extended segment address record (type 02). Segment 0, which a file starts with, places
// a data record at byte address 0xC0000 + its load address, as the files written for
// this image have always been read; any other segment places it at S x 16 + load address.
// Empty after a type 02 record that did not hold the two bytes of a segment, or whose
// checksum failed: the data records after it have no known place (see ParseHexLine).
struct HexSegment {
    std::optional<std::uint16_t> value = 0;
};

// Parses one Intel HEX line (without its line end) into the image and leaves its
// ParseCode in image.intParseError; a refused line stores nothing. A data record's bytes
// land in one image line, from the column that the load address's last digit names
// (the segment in `segment` says which line); a type 02 record sets `segment` for the
// lines after it. Throws HexLineTooLong for a line over 32767 characters.
void ParseHexLine(MemoryImage& image, std::string_view strRecordLine, HexSegment& segment);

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
// The lines, ended by CR LF, LF or a lone CR, are parsed in order into a cleared image
// that replaces the caller's only when every line was accepted. A load that fails (a file
// that cannot be opened, a refused line, a record outside the image, a read error) leaves
// the cells and flags as they were; intParseError still receives the code of the last line
// parsed. An empty file loads as a cleared image.
LoadOutcome LoadFile(MemoryImage& image, const std::string& strPath);

} // namespace krv9
