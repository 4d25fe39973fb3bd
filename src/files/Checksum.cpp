/*
 * Turns the typed start and stop boxes into a checksum outcome and builds the hex-dump text of
 * image lines. ReadHexAddress parses each box, SumAddressRange checks order and then range before
 * adding ByteAt values, and ChecksumOutcome::Text gives the box text. DumpLineText formats one
 * line, which DumpLines::BuildDumpLine stores after its own bounds check.
 */
#include "files/Checksum.h"

#include "image/HexText.h"

namespace krv9 {

namespace {

constexpr std::size_t kMaxAddressDigits = 8; // one 32-bit value

} // namespace

std::string ChecksumOutcome::Text() const {
    switch (kind) {
    case Kind::Sum:
        return UpperHex(static_cast<std::uint32_t>(sum));
    case Kind::StartNotHex:
        return "Start address is not a hexadecimal number";
    case Kind::StopNotHex:
        return "Stop address is not a hexadecimal number";
    case Kind::OutOfRange:
        break;
    }
    // OutOfRange breaks out of the switch to reach this return, which also covers any value
    // outside the listed kinds.
    return "Address out of range (C0000 - FFFFF)";
}

std::optional<std::int32_t> ReadHexAddress(std::string_view text) {
    std::size_t digits = 0;
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        // Non-digits are skipped here so that the digit count can be compared with the text length
        // below: "12 G" counts 2 digits against 4 characters and is refused, while "zz" counts
        // none and reads as 0.
        if (digit < 0) continue;
        ++digits;
        // Beyond eight digits the shift drops the leading ones, which is why the check below
        // refuses such texts.
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    if (digits == 0) return 0; // nothing that reads as a number: address 0
    if (digits != text.size() || digits > kMaxAddressDigits) return std::nullopt;
    return static_cast<std::int32_t>(value); // eight digits may set the sign bit
}

ChecksumOutcome SumAddressRange(const MemoryImage& image, std::string_view startText,
                                std::string_view stopText) {
    using Kind = ChecksumOutcome::Kind;
    const std::optional<std::int32_t> start = ReadHexAddress(startText);
    if (!start) return {Kind::StartNotHex, 0};
    const std::optional<std::int32_t> stop = ReadHexAddress(stopText);
    if (!stop) return {Kind::StopNotHex, 0};

    // Order is tested before range: start 100000 with stop C0000 gives a sum of 0 even though both
    // lie outside the image.
    if (*start > *stop) return {Kind::Sum, 0}; // an empty range is never tested
    if (*start < kFirstAddress || *stop > kLastAddress) return {Kind::OutOfRange, 0};

    // At most 262,144 bytes of 255: far below the 32-bit limit.
    std::int32_t sum = 0;
    for (std::int32_t address = *start; address <= *stop; ++address)
        sum += image.ByteAt(address);
    return {Kind::Sum, sum};
}

std::string DumpLineText(const MemoryImage& image, std::int32_t line) {
    const MemoryImage::Line& cells = image.intImageData[line];
    std::string text = AddressText(static_cast<std::uint32_t>(line) * 16) + " ";
    for (std::int16_t cell : cells) {
        text += ' ';
        text += ByteText(static_cast<std::uint32_t>(cell));
    }
    text += "\r\n";
    return text;
}

bool DumpLines::BuildDumpLine(const MemoryImage& image, const std::int32_t& lngLine) {
    // DumpLineText indexes the image without a check, so the line is tested here first.
    if (!LineTable<std::string>::Contains(lngLine)) return false;
    strDumpLines[lngLine] = DumpLineText(image, lngLine);
    return true;
}

} // namespace krv9
