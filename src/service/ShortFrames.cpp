#include "service/ShortFrames.h"

#include "image/HexText.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace krv9 {

namespace {

constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kLF = 0x0A;

// The 25-byte flash-link frames: header, command, five parameter bytes, 16 data bytes,
// checksum over bytes 2..23 (the header is not summed).
constexpr std::size_t kLongVariantSize = 25;
constexpr std::size_t kLongVariantChecksum = kLongVariantSize - 1;

std::string HexOf(std::int64_t value) {
    return "0x" + UpperHex(static_cast<std::uint32_t>(value));
}

void PutLongChecksum(std::array<std::uint8_t, kLongFrameSize>& frame) {
    const std::int32_t sum =
        std::accumulate(frame.begin() + 2, frame.begin() + kLongVariantChecksum, 0);
    frame[kLongVariantChecksum] = static_cast<std::uint8_t>(sum & 0xFF);
}

} // namespace

FrameAddressError::FrameAddressError(std::int32_t line)
    : std::out_of_range("image line " + HexOf(line) + " (address " + HexOf(line * 16LL) +
                        ") cannot be addressed by a 20-byte data frame") {}

EraseParamError::EraseParamError(std::int16_t param)
    : std::out_of_range("erase parameter " + std::to_string(param) + " does not fit one byte") {}

void ShortFrames::BuildDataFrame(std::int16_t intCommMode, std::int32_t lngLine) {
    const MemoryImage::Line& cells = image_.intImageData[lngLine]; // throws outside the image

    if (intCommMode == kLinkMode2) {
        auto& frame = link_.bytLongFrame;
        const std::uint8_t head[] = {
            0xFF,
            0xFE,
            'P',
            'G',
            0x00,
            static_cast<std::uint8_t>(lngLine / 4096),        // address bits 19..16
            static_cast<std::uint8_t>((lngLine % 4096) / 16), // bits 15..8
            static_cast<std::uint8_t>((lngLine % 16) * 16),   // bits 7..0
        };
        std::copy(std::begin(head), std::end(head), frame.begin());
        std::transform(cells.begin(), cells.end(), frame.begin() + 8,
                       [](std::int16_t cell) { return static_cast<std::uint8_t>(cell); });
        PutLongChecksum(frame);
        return;
    }

    // Address bits 15..8 in byte 0, bits 7..0 in byte 1.
    const std::int32_t addressHigh = lngLine / 16;
    if (addressHigh > 0xFF) throw FrameAddressError(lngLine);
    auto& frame = link_.bytShortFrame;
    frame[0] = static_cast<std::uint8_t>(addressHigh);
    frame[1] = static_cast<std::uint8_t>((lngLine % 16) * 16);
    std::transform(cells.begin(), cells.end(), frame.begin() + 2,
                   [](std::int16_t cell) { return static_cast<std::uint8_t>(cell); });
}

void ShortFrames::BuildEndFrame(std::int16_t intCommMode) {
    if (intCommMode == kLinkMode0 || intCommMode == kLinkMode1)
        PutShortCommand(0x00, 0x00);
    else if (intCommMode == kLinkMode2)
        BuildLongCommand('E', 'D', 0x00);
}

void ShortFrames::BuildEraseFrame(std::int16_t intCommMode, std::int16_t intEraseParam) {
    if (intCommMode == kLinkMode0 || intCommMode == kLinkMode1) {
        PutShortCommand(0x01, 0x01);
    } else if (intCommMode == kLinkMode2) {
        if (intEraseParam < 0 || intEraseParam > 0xFF) throw EraseParamError(intEraseParam);
        BuildLongCommand('B', 'E', static_cast<std::uint8_t>(intEraseParam));
    }
}

void ShortFrames::BuildOkFrame() {
    PutShortCommand('O', 'K');
}

void ShortFrames::BuildNgFrame() {
    PutShortCommand('N', 'G');
}

void ShortFrames::PutShortCommand(std::uint8_t first, std::uint8_t second) {
    auto& frame = link_.bytShortFrame;
    frame[0] = first;
    frame[1] = second;
    frame[2] = kCR;
    frame[3] = kLF;
}

void ShortFrames::BuildLongCommand(char first, char second, std::uint8_t param) {
    auto& frame = link_.bytLongFrame;
    frame[0] = 0xFF;
    frame[1] = 0xFE;
    frame[2] = static_cast<std::uint8_t>(first);
    frame[3] = static_cast<std::uint8_t>(second);
    frame[4] = param;
    std::fill(frame.begin() + 5, frame.begin() + kLongVariantChecksum, 0x00);
    PutLongChecksum(frame);
}

std::int16_t ShortFrames::CheckFrameEcho(std::int16_t intReplyPos) const {
    const std::vector<std::uint8_t>& received = link_.bytReceived;
    const std::int32_t first = intReplyPos;
    const std::int32_t last = first + static_cast<std::int32_t>(kShortFrameSize) - 1;
    if (first < 0 || last > INT16_MAX || received.size() <= static_cast<std::size_t>(last))
        return -1; // nothing to compare is never reported as a mismatch
    const auto& frame = link_.bytShortFrame;
    return std::equal(frame.begin(), frame.end(), received.begin() + first) ? 1 : 0;
}

} // namespace krv9
