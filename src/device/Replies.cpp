#include "device/Replies.h"

#include "device/LinkError.h"

#include <string>

namespace krv9 {

namespace {

constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;

struct ReplyPair {
    char first;
    char second;
    std::int16_t code;
};

// In the order they are tested; every pair differs, so at most one matches.
constexpr ReplyPair kPlainReplies[] = {
    {'O', 'K', kReplyOK}, {'N', 'G', kReplyNG}, {'E', 'D', kReplyED}, {'C', 'T', kReplyCT},
    {'B', 'E', kReplyBE}, {'P', 'G', kReplyPG}, {'R', 'A', kReplyRA}, {'E', 'E', kReplyEE},
};

constexpr ReplyPair kFramedReplies[] = {
    {'O', 'K', kReplyOK},  {'N', 'G', kReplyNG},  {'R', 'E', kFramedRE}, {'0', '0', kFramed00},
    {'0', '1', kFramed01}, {'0', '2', kFramed02}, {'0', '3', kFramed03},
};

// Bounds-checks that the reply occupies [pos, pos + length) of the buffer before
// anything is compared; the buffer's positions are 16-bit as on the device side.
void RequireReply(const std::vector<std::uint8_t>& received, std::int16_t pos, int length) {
    const int last = pos + length - 1;
    if (last > INT16_MAX) throw LinkError("reply position overflows");
    if (pos < 0 || static_cast<std::size_t>(last) >= received.size())
        throw LinkError("reply at " + std::to_string(pos) + " lies beyond the " +
                        std::to_string(received.size()) + " bytes received");
}

bool Matches(const std::vector<std::uint8_t>& received, std::size_t pos, const ReplyPair& pair) {
    return received[pos] == static_cast<std::uint8_t>(pair.first) &&
           received[pos + 1] == static_cast<std::uint8_t>(pair.second);
}

} // namespace

std::int16_t GetReplyCode(const std::vector<std::uint8_t>& bytReceived, std::int16_t intReplyPos) {
    RequireReply(bytReceived, intReplyPos, 4);
    const auto p = static_cast<std::size_t>(intReplyPos);
    if (bytReceived[p + 2] != CR || bytReceived[p + 3] != LF) return kReplyUnknown;
    for (const ReplyPair& pair : kPlainReplies)
        if (Matches(bytReceived, p, pair)) return pair.code;
    return kReplyUnknown;
}

std::int16_t GetFramedReplyCode(const std::vector<std::uint8_t>& bytReceived,
                                std::int16_t intReplyPos) {
    RequireReply(bytReceived, intReplyPos, 6);
    const auto p = static_cast<std::size_t>(intReplyPos);
    if (bytReceived[p] != CR || bytReceived[p + 1] != LF || bytReceived[p + 4] != CR ||
        bytReceived[p + 5] != LF)
        return kReplyUnknown;
    for (const ReplyPair& pair : kFramedReplies)
        if (Matches(bytReceived, p + 2, pair)) return pair.code;
    return kReplyUnknown;
}

} // namespace krv9
