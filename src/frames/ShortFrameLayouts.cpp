/*
 * Builds the short-link frames and the 25-byte flash-link variants into the shared buffers,
 * writing only each layout's bytes. PutShortDataFrame or PutShortCommand fills the 20-byte buffer,
 * and BuildPrefixedFrame then copies that buffer behind the prefix, so it must run after them. The
 * variants use only the first 25 bytes of the long buffer through Variant, so their checksum
 * covers only those bytes.
 */
#include "frames/ShortFrameLayouts.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

namespace krv9 {

namespace {

constexpr std::uint8_t kMaxByte = 0xFF;

// The short data frame: two address bytes, then the line's 16 bytes.
constexpr std::size_t kShortDataStart = 2;
// The 25-byte variants: header and command, byte 4, then three address bytes and 16 data
// bytes (zeros in the END and ERASE variants), then the checksum.
constexpr std::size_t kVariantAddressStart = kFrameParamStart + 1;
// The data runs over bytes 8..23, which leaves byte 24 of the 25 for the checksum.
constexpr std::size_t kVariantDataStart = kVariantAddressStart + kAddressSize;

template <typename Out> void CopyCells(const MemoryImage::Line& cells, Out out) {
    std::transform(cells.begin(), cells.end(), out,
                   [](std::int16_t cell) { return static_cast<std::uint8_t>(cell); });
}

std::span<std::uint8_t> Variant(LongFrame& frame) {
    // Handing on this span puts PutFrameChecksum's result at byte 24 rather than at the long
    // frame's last byte.
    return std::span(frame).first(kLongVariantSize);
}

void PutCommandVariant(LongFrame& frame, FrameCommand command, std::uint8_t param) {
    const std::span<std::uint8_t> variant = Variant(frame);
    PutFrameHead(variant, command);
    variant[kFrameParamStart] = param;
    // Bytes 5..23, the nineteen bytes after the parameter, are zeroed.
    std::fill(variant.begin() + kFrameParamStart + 1, variant.end() - 1, 0x00);
    PutFrameChecksum(variant);
}

} // namespace

EraseParamError::EraseParamError(std::int16_t param)
    : std::out_of_range("erase parameter " + std::to_string(param) + " does not fit one byte") {}

void PutShortCommand(ShortFrame& frame, ShortCommand command) {
    frame[0] = command.first;
    frame[1] = command.second;
    frame[2] = kCR;
    frame[3] = kLF;
}

void PutShortDataFrame(ShortFrame& frame, std::int32_t line, const MemoryImage::Line& cells) {
    if (!ShortFrameCanAddress(line)) throw FrameAddressError(line);
    const AddressBytes address = SplitLineAddress(line);
    frame[0] = address.bits15to8;
    frame[1] = address.bits7to0;
    CopyCells(cells, frame.begin() + kShortDataStart);
}

void BuildPrefixedFrame(PrefixedFrame& prefixed, const ShortFrame& frame) {
    std::copy(frame.begin(), frame.end(), prefixed.begin() + kLinkMode1Prefix.size());
    std::copy(kLinkMode1Prefix.begin(), kLinkMode1Prefix.end(), prefixed.begin());
}

std::int16_t CompareFrameEcho(const ShortFrame& frame, const std::vector<std::uint8_t>& received,
                              std::int16_t replyPos) {
    const std::int32_t first = replyPos;
    const std::int32_t last = first + static_cast<std::int32_t>(kShortFrameSize) - 1;
    // The end is computed in 32 bits so it cannot overflow: replyPos 32767 gives last 32786, above
    // INT16_MAX, so the result is -1.
    if (first < 0 || last > INT16_MAX || received.size() <= static_cast<std::size_t>(last))
        return -1;
    return std::equal(frame.begin(), frame.end(), received.begin() + first) ? 1 : 0;
}

void PutDataVariant(LongFrame& frame, std::int32_t line, const MemoryImage::Line& cells) {
    const std::span<std::uint8_t> variant = Variant(frame);
    PutFrameHead(variant, kBlockFrame.letters);
    const AddressBytes address = SplitLineAddress(line);
    variant[kFrameParamStart] = 0x00;
    variant[kVariantAddressStart] = address.bits23to16;
    variant[kVariantAddressStart + 1] = address.bits15to8;
    variant[kVariantAddressStart + 2] = address.bits7to0;
    CopyCells(cells, variant.begin() + kVariantDataStart);
    PutFrameChecksum(variant);
}

void PutEndVariant(LongFrame& frame) {
    PutCommandVariant(frame, kEndFrame.letters, 0x00);
}

void PutEraseVariant(LongFrame& frame, std::int16_t param) {
    // The range is checked on the 16-bit value before narrowing, so 256 throws instead of wrapping
    // to 0.
    if (param < 0 || param > kMaxByte) throw EraseParamError(param);
    PutCommandVariant(frame, kEraseFrame.letters, static_cast<std::uint8_t>(param));
}

} // namespace krv9
