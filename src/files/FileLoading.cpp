#include "files/FileLoading.h"

#include "image/HexText.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>

namespace krv9 {

namespace {

// Intel HEX record layout (character positions from 1).
constexpr std::size_t kHexShortestLine = 13; // a record with one data byte
constexpr std::string_view kHexEndOfFile = ":00000001FF";
constexpr int kHexMaxCount = 16;
constexpr std::size_t kHexTypePos = 9;
constexpr std::size_t kHexFirstData = 10;

// Record types (position 9).
constexpr int kHexEndOfFileType = 1;
constexpr int kHexSegmentType = 2;
constexpr int kHexStartSegmentType = 3;
constexpr int kHexSegmentCount = 2; // a segment record holds the segment's two bytes

// ParseMotLine reads nothing past the 514th character of a line (the count field tops
// out at 0xFF), so a longer S-record line is kept only that far; a file of one huge line
// then costs no memory for characters nobody reads.
constexpr std::size_t kMotCharsKept = 4096;

void Refuse(MemoryImage& image, ParseCode::Value code) {
    image.intParseError = code;
}

// The image line at which a segment's data records start counting: S x 16 is line S, and
// segment 0 stands for the bottom of the image.
std::int64_t SegmentBaseLine(std::uint16_t segment) {
    return segment == 0 ? kFirstLine : segment;
}

// Count, address, type, data and checksum together sum to a multiple of 256.
bool ChecksumHolds(std::string_view line) {
    std::uint32_t sum = 0;
    for (std::size_t pos = 2; pos < line.size(); pos += 2)
        sum += HexField(line, pos, 2);
    return sum % 256 == 0;
}

// A type 02 record: its two data bytes, high byte first, are the segment of the data
// records that follow. The record is accepted whatever it holds, as it always was. One
// that does not hold exactly two bytes, or whose checksum fails, names no segment that
// can be trusted; rather than guess where the data after it belongs, the next data record
// is refused as lying outside the image (until another segment record names a segment).
void TakeSegment(std::string_view line, int count, HexSegment& segment) {
    if (count != kHexSegmentCount || !ChecksumHolds(line)) {
        segment.value.reset();
        return;
    }
    const std::uint32_t high = HexField(line, kHexFirstData, 2);
    const std::uint32_t low = HexField(line, kHexFirstData + 2, 2);
    segment.value = static_cast<std::uint16_t>(high << 8 | low);
}

// A data record of `count` bytes: placed by the segment and its load address, checked,
// and stored into one image line.
void StoreDataRecord(MemoryImage& image, std::string_view line, int count,
                     const HexSegment& segment) {
    // The load address's first three digits count image lines from the segment's base,
    // its last digit is the column.
    if (!segment.value) return Refuse(image, ParseCode::OutsideImage);
    const std::int64_t imageLine = SegmentBaseLine(*segment.value) + HexField(line, 4, 3);
    if (!LineTable<char>::Contains(imageLine)) return Refuse(image, ParseCode::OutsideImage);
    const int column = static_cast<int>(HexField(line, 7, 1));
    if (column + count > 16) return Refuse(image, ParseCode::PastLineEnd);

    if (!ChecksumHolds(line)) return Refuse(image, ParseCode::BadChecksum);

    for (int k = 0; k < count; ++k) {
        const auto value = static_cast<std::int16_t>(HexField(line, kHexFirstData + 2 * k, 2));
        image.StoreByte(imageLine, column + k, value);
    }
}

// Reads a file line by line. A line ends at CR LF, at LF or at a lone CR; the line end
// is not part of the line. Read errors throw, so they never pass for the end of the file.
class LineReader {
public:
    explicit LineReader(std::FILE* file) : file_(file) {}

    // The next line, of which at most `keep` characters are kept in `line`; `length` is
    // its whole length. False at the end of the file.
    bool Next(std::string& line, std::size_t keep, std::size_t& length) {
        line.clear();
        length = 0;
        int c = Get();
        if (c == EOF) return false;
        while (c != EOF && c != '\r' && c != '\n') {
            if (length < keep) line.push_back(static_cast<char>(c));
            ++length;
            c = Get();
        }
        if (c == '\r' && Peek() == '\n') Get();
        return true;
    }

private:
    int Peek() {
        if (pos_ == end_ && !Fill()) return EOF;
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    int Get() {
        const int c = Peek();
        if (c != EOF) ++pos_;
        return c;
    }
    bool Fill() {
        pos_ = 0;
        end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        if (end_ == 0 && std::ferror(file_)) throw std::runtime_error("read error");
        return end_ > 0;
    }

    std::FILE* file_;
    std::array<char, 65536> buffer_{};
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Hands every line of the open file to the chosen parser until the first refused one.
// Throws for a record outside the image, a line too long and a read error.
LoadOutcome ParseLines(MemoryImage& image, std::FILE* file, bool intelHex) {
    const std::size_t keep = intelHex ? kMaxHexLineLength + 1 : kMotCharsKept;
    LineReader reader(file);
    HexSegment segment;
    std::string line;
    std::size_t length = 0;
    std::int32_t lineCount = 0;
    while (reader.Next(line, keep, length)) {
        if (intelHex) {
            if (length > kMaxHexLineLength) throw HexLineTooLong();
            ParseHexLine(image, line, segment);
        } else {
            image.ParseMotLine(line);
        }
        if (lineCount == std::numeric_limits<std::int32_t>::max())
            throw std::overflow_error("too many lines");
        ++lineCount;
        if (image.intParseError != ParseCode::Accepted)
            return {LoadOutcome::Kind::BadLine, image.intParseError, lineCount};
    }
    return {LoadOutcome::Kind::Loaded, 0, 0};
}

} // namespace

void ParseHexLine(MemoryImage& image, std::string_view strRecordLine, HexSegment& segment) {
    image.intParseError = ParseCode::Accepted;
    // The line's length is kept in a 16-bit count; a longer line cannot be parsed.
    if (strRecordLine.size() > kMaxHexLineLength) throw HexLineTooLong();
    const std::string_view line = strRecordLine;

    if (line.empty() || line[0] != ':') return Refuse(image, ParseCode::NoRecordMark);
    if (line.size() < kHexShortestLine) {
        if (line != kHexEndOfFile) Refuse(image, ParseCode::ShortLine);
        return;
    }
    const int count = static_cast<int>(HexField(line, 2, 2));
    if (count > kHexMaxCount) return Refuse(image, ParseCode::CountAbove16);
    if (line.size() != static_cast<std::size_t>(2 * count + 11))
        return Refuse(image, ParseCode::LengthMismatch);
    if (line[7] != '0') return Refuse(image, ParseCode::BadTypeDigit);

    const char typeChar = line[kHexTypePos - 1];
    const int type = std::isdigit(static_cast<unsigned char>(typeChar)) ? typeChar - '0' : 0;
    if (type == kHexSegmentType) return TakeSegment(line, count, segment);
    // End of file and start segment address: nothing to store or remember.
    if (type == kHexEndOfFileType || type == kHexStartSegmentType) return;
    if (type > kHexStartSegmentType) return Refuse(image, ParseCode::UnknownType);
    StoreDataRecord(image, line, count, segment);
}

bool IsIntelHexPath(std::string_view strPath) {
    if (strPath.size() < 3) return false;
    std::string tail(strPath.substr(strPath.size() - 3));
    for (char& c : tail)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return tail == "HEX";
}

std::string LoadOutcome::Text() const {
    switch (kind) {
    case Kind::Loaded:
        return {};
    case Kind::BadLine:
        return "Error Code = " + std::to_string(code) +
               " ; line number = " + std::to_string(lineNumber);
    case Kind::FileOpenError:
        break;
    }
    return "File Open Error";
}

LoadOutcome LoadFile(MemoryImage& image, const std::string& strPath) {
    const LoadOutcome openError{LoadOutcome::Kind::FileOpenError, 0, 0};

    // Only a regular file is read: a directory has no lines, and a pipe or a device could
    // keep the window waiting for ever.
    std::error_code error;
    if (strPath.empty() || !std::filesystem::is_regular_file(strPath, error)) return openError;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(strPath.c_str(), "rb"));
    if (!file) return openError;

    // The file goes into an image of its own, cleared as a new image is, which replaces the
    // caller's only once every line was read: half a file in the image would be written to
    // the device by the next Start as if it were whole.
    MemoryImage loaded;
    loaded.intParseError = image.intParseError; // an empty file parses no line
    LoadOutcome outcome = openError;
    try {
        outcome = ParseLines(loaded, file.get(), IsIntelHexPath(strPath));
    } catch (...) {
        // A record outside the image, a line too long, a read error: the load fails.
    }
    if (outcome.kind == LoadOutcome::Kind::Loaded)
        image = std::move(loaded);
    else
        image.intParseError = loaded.intParseError;
    return outcome;
}

} // namespace krv9
