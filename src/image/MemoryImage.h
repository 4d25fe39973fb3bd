#pragma once
// The firmware as the writers send it: a byte per cell for the device's flash range
// 0xC0000..0xFFFFF, 16-byte lines with one "holds data" flag each, and the S-record
// line parser that fills it.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace krv9 {

inline constexpr std::int32_t kFirstLine = 0xC000;
inline constexpr std::int32_t kLastLine = 0xFFFF;
// The writers stop below the top 4 KB (lines 0xFF00..0xFFFF), which only the flash link
// writes, and only in hidden mode.
inline constexpr std::int32_t kLastNormalLine = 0xFEFF;
inline constexpr std::int32_t kLineCount = kLastLine - kFirstLine + 1;
inline constexpr std::int32_t kFirstAddress = kFirstLine * 16;
inline constexpr std::int32_t kLastAddress = kLastLine * 16 + 15;
inline constexpr std::int16_t kErasedByte = 0xFF;

// A line or address outside the image was asked for. Parsers stop on it; the
// operation that called them turns it into its own failure.
class ImageRangeError : public std::out_of_range {
public:
    explicit ImageRangeError(std::int64_t line)
        : std::out_of_range("image line " + std::to_string(line) + " lies outside 0xC000..0xFFFF") {
    }
};

// A table with one element per image line, indexed by the line number itself
// (0xC000..0xFFFF). Any other index throws ImageRangeError instead of touching memory.
template <typename T> class LineTable {
public:
    LineTable() : items_(kLineCount) {}
    T& operator[](std::int64_t line) { return items_[Slot(line)]; }
    const T& operator[](std::int64_t line) const { return items_[Slot(line)]; }
    static bool Contains(std::int64_t line) { return line >= kFirstLine && line <= kLastLine; }
    bool operator==(const LineTable&) const = default;

private:
    static std::size_t Slot(std::int64_t line) {
        if (!Contains(line)) throw ImageRangeError(line);
        return static_cast<std::size_t>(line - kFirstLine);
    }
    std::vector<T> items_;
};

// The line parsers' result codes, the numbers that intParseError holds and the error box
// shows. A plain enum with a 16-bit base, so a code is the number it stands for; 6 has
// never been given out. Both parsers give the same code for the same fault.
struct ParseCode {
    enum Value : std::int16_t {
        Accepted = 0,       // stored, or a record that carries nothing to store
        ShortLine = 1,      // Intel HEX: under 13 characters and not the end-of-file record
        CountAbove16 = 2,   // Intel HEX: more than one image line of data
        LengthMismatch = 3, // Intel HEX: the length is not 2 x count + 11; S-record: a data
                            // record's line ends before its count's pairs
        BadTypeDigit = 4,   // Intel HEX: the type's first digit is not 0
        OutsideImage = 5,   // Intel HEX: the data record's line lies outside 0xC000..0xFFFF
        PastLineEnd = 7,    // Intel HEX: the data record would run into the next line
        BadChecksum = 8,    // Intel HEX: the data record's bytes do not sum to 0; S-record:
                            // a data record's checksum does not hold
        NoRecordMark = 9,   // the line does not begin with ':' (Intel HEX) or 'S' (S-record)
        UnknownType = 10,   // Intel HEX: record type 4 to 9
    };
};

class MemoryImage {
public:
    using Line = std::array<std::int16_t, 16>;

    MemoryImage() { ClearMemoryImage(); }

    LineTable<Line> intImageData;   // intImageData[line][column], 0..255
    LineTable<char> blnLinePresent; // true once a byte below 0xFF was stored in the line
    std::int16_t intParseError = ParseCode::Accepted; // ParseCode of the last line parsed

    // Every cell back to the erased value 0xFF, every line flag cleared.
    void ClearMemoryImage();

    // Parses one S1/S2/S3 line into the image; other record types are skipped. Sets
    // intParseError to NoRecordMark for a line that does not begin with "S", and to
    // LengthMismatch or BadChecksum for a data record whose count or checksum does not hold
    // (see ReadMotRecord), storing nothing of it. Throws ImageRangeError at the first data
    // byte that would fall outside the image (bytes stored before it stay).
    void ParseMotLine(std::string strRecordLine);

    // The storing rule shared by both parsers: store the byte, and flag the line when
    // the byte is below 0xFF.
    void StoreByte(std::int64_t line, int column, std::int16_t value);

    // The byte at a 20-bit address; throws ImageRangeError outside the image.
    std::int16_t ByteAt(std::int64_t address) const {
        return intImageData[address / 16][address % 16];
    }
};

} // namespace krv9
