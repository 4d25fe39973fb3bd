#pragma once
// What a firmware file may hold, read in one place: the build's generator refuses a file
// that breaks a rule, and the tests and scripts take their figures from the same reading.
// A firmware file holds at most 9000 lines, each one S-record: S1, S2 or S3 data records
// whose every byte lies inside the flash range 0xC0000..0xFFFFF, in any order, and header
// (S0), count (S5, S6) and end records (S7, S8, S9). Hex digits may be in either case;
// each record's count must match its line and its checksum must hold, and nothing may
// follow the checksum. A line may end in CR LF; only the last line may be empty.

#include "image/MemoryImage.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace krv9 {

// The record table that start-up fills holds 9000 lines.
inline constexpr std::size_t kMaxFirmwareLines = 9000;

// A rule the file breaks: the line (counted from 1; 0 for the file as a whole) and why.
class FirmwareFileError : public std::runtime_error {
public:
    FirmwareFileError(std::size_t line, const std::string& why)
        : std::runtime_error(why), lineNumber(line) {}
    std::size_t lineNumber;
};

// One data record of the file.
struct FirmwareDataRecord {
    std::size_t element = 0;   // its line's place in the record table (line number - 1)
    std::uint32_t address = 0; // of its first data byte
    std::vector<std::uint8_t> data;
};

// A firmware file that keeps the rules: its records and the image that start-up makes of
// them.
struct FirmwareFile {
    std::vector<std::string> lines;              // the records, without line ends
    std::vector<FirmwareDataRecord> dataRecords; // in the file's order
    MemoryImage image;                           // every line parsed in order into a cleared image

    std::size_t DataBytes() const;
};

// Reads a firmware file's text; throws FirmwareFileError at the first rule it breaks.
FirmwareFile ReadFirmwareFile(std::istream& text);

// The same rules for lines already split, such as the record table built into the writer.
FirmwareFile ReadFirmwareLines(const std::vector<std::string>& lines);

} // namespace krv9
