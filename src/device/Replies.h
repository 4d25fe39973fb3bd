#pragma once
// Decoding the device's two-character replies into codes (the letters and their codes are
// in frames/DeviceProtocol.h). The reply must begin exactly at the given position of the
// receive buffer (just after the echo).

#include "frames/DeviceProtocol.h"

#include <cstdint>
#include <vector>

namespace krv9 {

// Throw LinkError when the buffer has no byte at one of the reply's indices.
std::int16_t GetReplyCode(const std::vector<std::uint8_t>& bytReceived, std::int16_t intReplyPos);
std::int16_t GetFramedReplyCode(const std::vector<std::uint8_t>& bytReceived,
                                std::int16_t intReplyPos);

} // namespace krv9
