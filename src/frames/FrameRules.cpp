/*
 * Writes the head and command letters, computes and stores the checksum, and words the error for a
 * line a short frame cannot address. PutFrameChecksum must run after every byte from index 2 up to
 * the last is in place, since it sums exactly those.
 */
#include "frames/FrameRules.h"

#include "image/HexText.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace krv9 {

namespace {

constexpr std::size_t kSummedFrom = kFrameHead.size(); // the head is not summed

std::string HexOf(std::int64_t value) {
    return "0x" + UpperHex(static_cast<std::uint32_t>(value));
}

} // namespace

void PutFrameHead(std::span<std::uint8_t> frame, FrameCommand command) {
    std::copy(kFrameHead.begin(), kFrameHead.end(), frame.begin());
    frame[kFrameHead.size()] = static_cast<std::uint8_t>(command.first);
    frame[kFrameHead.size() + 1] = static_cast<std::uint8_t>(command.second);
}

std::uint8_t FrameChecksum(std::span<const std::uint8_t> frame) {
    // At most 1029 bytes of 255: the plain sum never overflows.
    const std::int32_t sum = std::accumulate(frame.begin() + kSummedFrom, frame.end() - 1, 0);
    return static_cast<std::uint8_t>(sum & 0xFF);
}

void PutFrameChecksum(std::span<std::uint8_t> frame) {
    frame.back() = FrameChecksum(frame);
}

FrameAddressError::FrameAddressError(std::int32_t line)
    : std::out_of_range("image line " + HexOf(line) + " (address " + HexOf(line * 16LL) +
                        ") cannot be addressed by a 20-byte data frame") {}

} // namespace krv9
