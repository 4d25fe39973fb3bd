#pragma once
// Decoding the device's two-character replies into codes. The reply must begin exactly
// at the given position of the receive buffer (just after the echo).

#include <cstdint>
#include <vector>

namespace krv9 {

// Codes of the plain reply: two letters, CR, LF.
enum PlainReply : std::int16_t {
    kReplyOK = 0,
    kReplyNG = 1,
    kReplyED = 2,
    kReplyCT = 3,
    kReplyBE = 4,
    kReplyPG = 5,
    kReplyRA = 6,
    kReplyEE = 7,
    kReplyUnknown = 8,
};

// Codes of the framed reply: CR, LF, two characters, CR, LF (OK 0, NG 1 and unknown 8 as above).
enum FramedReply : std::int16_t {
    kFramed00 = 9,
    kFramed01 = 10,
    kFramed02 = 11,
    kFramed03 = 12,
    kFramedRE = 13,
};

// Throw LinkError when the buffer has no byte at one of the reply's indices.
std::int16_t GetReplyCode(const std::vector<std::uint8_t>& bytReceived, std::int16_t intReplyPos);
std::int16_t GetFramedReplyCode(const std::vector<std::uint8_t>& bytReceived,
                                std::int16_t intReplyPos);

} // namespace krv9
