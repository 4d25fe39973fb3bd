#include "service/FileLoading.h"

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

// ParseMotLine reads nothing past the 512th character of a line (the count field tops
// out at 0xFF), so a longer S-record line is kept only that far; a file of one huge line
// then costs no memory for characters nobody reads.
constexpr std::size_t kMotCharsKept = 4096;

void Refuse(MemoryImage& image, std::int16_t code) {
    image.intParseError = code;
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

} // namespace

void ParseHexLine(MemoryImage& image, std::string_view strRecordLine) {
    image.intParseError = 0;
    // The line's length is kept in a 16-bit count; a longer line cannot be parsed.
    if (strRecordLine.size() > kMaxHexLineLength) throw HexLineTooLong();
    const std::string_view line = strRecordLine;

    if (line.empty() || line[0] != ':') return Refuse(image, 9);
    if (line.size() < kHexShortestLine) {
        if (line != kHexEndOfFile) Refuse(image, 1);
        return;
    }
    const int n = static_cast<int>(HexField(line, 2, 2));
    if (n > kHexMaxCount) return Refuse(image, 2);
    if (line.size() != static_cast<std::size_t>(2 * n + 11)) return Refuse(image, 3);
    if (line[7] != '0') return Refuse(image, 4);

    const char typeChar = line[kHexTypePos - 1];
    const int type = std::isdigit(static_cast<unsigned char>(typeChar)) ? typeChar - '0' : 0;
    if (type >= 1 && type <= 3) return; // end of file and segment records: nothing to store
    if (type >= 4) return Refuse(image, 10);

    // The 16-bit load address counts from the bottom of the flash range, 0xC0000: its
    // first three digits give the image line above 0xC000, its last digit the column.
    const std::int64_t imageLine = kFirstLine + HexField(line, 4, 3);
    if (!LineTable<char>::Contains(imageLine)) return Refuse(image, 5);
    const int column = static_cast<int>(HexField(line, 7, 1));
    if (column + n > 16) return Refuse(image, 7); // a record never runs into the next line

    // Count, address, type, data and checksum together sum to a multiple of 256.
    std::uint32_t sum = 0;
    for (std::size_t pos = 2; pos < line.size(); pos += 2)
        sum += HexField(line, pos, 2);
    if (sum % 256 != 0) return Refuse(image, 8);

    for (int k = 0; k < n; ++k) {
        const auto value = static_cast<std::int16_t>(HexField(line, kHexFirstData + 2 * k, 2));
        image.StoreByte(imageLine, column + k, value);
    }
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
    using Kind = LoadOutcome::Kind;
    const LoadOutcome openError{Kind::FileOpenError, 0, 0};

    // Only a regular file is read: a directory has no lines, and a pipe or a device could
    // keep the window waiting for ever. Nothing is cleared unless the file opens.
    std::error_code error;
    if (strPath.empty() || !std::filesystem::is_regular_file(strPath, error)) return openError;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(strPath.c_str(), "rb"));
    if (!file) return openError;

    image.ClearMemoryImage();
    const bool intelHex = IsIntelHexPath(strPath);
    const std::size_t keep = intelHex ? kMaxHexLineLength + 1 : kMotCharsKept;
    try {
        LineReader reader(file.get());
        std::string line;
        std::size_t length = 0;
        std::int32_t lineCount = 0;
        while (reader.Next(line, keep, length)) {
            if (intelHex) {
                if (length > kMaxHexLineLength) throw HexLineTooLong();
                ParseHexLine(image, line);
            } else {
                image.ParseMotLine(line);
            }
            if (lineCount == std::numeric_limits<std::int32_t>::max())
                throw std::overflow_error("too many lines");
            ++lineCount;
            if (image.intParseError != 0) return {Kind::BadLine, image.intParseError, lineCount};
        }
    } catch (...) {
        // A record outside the image, a line too long, a read error: what was stored
        // before the failure stays.
        return openError;
    }
    return {Kind::Loaded, 0, 0};
}

} // namespace krv9
