// Any text line given to the S-record parser, into a cleared image, ends in one of three
// ways: accepted (code 0), refused (LengthMismatch for a line short of its count,
// BadChecksum for a checksum that does not hold, NoRecordMark exactly when the line does
// not begin with "S"), or stopped by ImageRangeError at a byte outside the image.
// A refused line, and a record that carries no data (S0, S4..S9), store nothing. A data
// record (S1, S2, S3) stores no more consecutive bytes than its count leaves for data,
// and those before an ImageRangeError stay. Every cell still holds a byte, and a line is
// flagged exactly when it holds a byte below 0xFF.
#include "ImageChecks.h"

#include "image/HexText.h"
#include "image/MemoryImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The record type whose data the parser stores (1, 2 or 3: address bytes + 1), else 0.
int DataRecordType(const std::string& line) {
    if (line.size() < 2 || line[0] != 'S' || line[1] < '1' || line[1] > '3') return 0;
    return line[1] - '0';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static krv9::MemoryImage image;
    const std::string line(reinterpret_cast<const char*>(data), size);
    bool stopped = false;
    try {
        image.ParseMotLine(line);
    } catch (const krv9::ImageRangeError&) {
        stopped = true;
    }
    const krv9::fuzz::ImageScan scan = krv9::fuzz::ScanImage(image);

    using krv9::fuzz::Require;
    const bool recordMark = !line.empty() && line[0] == 'S';
    Require((image.intParseError == krv9::ParseCode::NoRecordMark) != recordMark,
            "NoRecordMark exactly when the line does not begin with S");
    const std::int16_t code = image.intParseError;
    Require(code == krv9::ParseCode::Accepted || code == krv9::ParseCode::LengthMismatch ||
                code == krv9::ParseCode::BadChecksum || code == krv9::ParseCode::NoRecordMark,
            "the code is one the S-record parser gives");
    if (code != krv9::ParseCode::Accepted)
        Require(!stopped && scan.unchanged, "a refused line stores nothing");

    const int type = DataRecordType(line);
    if (type == 0) Require(!stopped && scan.unchanged, "a record without data stores nothing");
    if (type != 0) {
        // The count covers the address (type + 1 bytes), the data and the checksum.
        const std::int64_t dataBytes = krv9::HexField(line, 3, 2) - (type + 1) - 1;
        Require(scan.Span() <= std::max<std::int64_t>(dataBytes, 0),
                "a record stores no more bytes than its count leaves for data");
    }
    krv9::fuzz::RequireCellsAndFlags(scan);

    if (!scan.unchanged) krv9::fuzz::Restore(image);
    return 0;
}
