#pragma once
// What every frame of the device shares: the frame buffers' types, the head and command
// letters that open a flash-link frame, the checksum rule, and the split of an image
// line's byte address into the bytes a frame carries. The sizes and bytes themselves are
// the device's vocabulary (frames/DeviceProtocol.h).

#include "frames/DeviceProtocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace krv9 {

using ShortFrame = std::array<std::uint8_t, kShortFrameSize>;
using PrefixedFrame = std::array<std::uint8_t, kPrefixedFrameSize>;
using LongFrame = std::array<std::uint8_t, kLongFrameSize>;

// Writes the header FF FE and the command letters into bytes 0..3 of `frame`.
void PutFrameHead(std::span<std::uint8_t> frame, FrameCommand command);

// The checksum rule of every flash-link frame: the low byte of the plain sum of the
// bytes from index 2 (the header FF FE is not summed) up to the byte before the last,
// stored in the last byte of `frame`.
void PutFrameChecksum(std::span<std::uint8_t> frame);
std::uint8_t FrameChecksum(std::span<const std::uint8_t> frame);

// The byte address of an image line (line x 16) as three big-endian bytes. Image
// addresses have 20 bits, so the top byte is 0x0C..0x0F; a line starts on a 16-byte
// boundary, so the low byte has its low four bits clear.
struct AddressBytes {
    std::uint8_t bits23to16;
    std::uint8_t bits15to8;
    std::uint8_t bits7to0;
};
constexpr AddressBytes SplitLineAddress(std::int32_t line) {
    return {static_cast<std::uint8_t>(line / 4096), static_cast<std::uint8_t>((line % 4096) / 16),
            static_cast<std::uint8_t>((line % 16) * 16)};
}

// The short data frame has room for address bits 15..0 only: it can name a line only
// when the address has nothing above bit 15, that is below line 0x1000.
constexpr bool ShortFrameCanAddress(std::int32_t line) {
    return line >= 0 && SplitLineAddress(line).bits23to16 == 0;
}

// A short data frame was asked for a line it cannot address. Every image line lies
// above 0x1000; rather than cut the address and write the line somewhere else in the
// device, the frame is refused.
class FrameAddressError : public std::out_of_range {
public:
    explicit FrameAddressError(std::int32_t line);
};

} // namespace krv9
