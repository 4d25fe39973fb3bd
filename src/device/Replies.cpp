#include "device/Replies.h"

#include "device/LinkError.h"

#include <string>

namespace krv9 {

namespace {

// Bounds-checks that the reply occupies [pos, pos + length) of the buffer before
// anything is compared; the buffer's positions are 16-bit as on the device side.
void RequireReply(const std::vector<std::uint8_t>& received, std::int16_t pos, int length) {
    const int last = pos + length - 1;
    if (last > INT16_MAX) throw LinkError("reply position overflows");
    if (pos < 0 || static_cast<std::size_t>(last) >= received.size())
        throw LinkError("reply at " + std::to_string(pos) + " lies beyond the " +
                        std::to_string(received.size()) + " bytes received");
}

bool LineEndAt(const std::vector<std::uint8_t>& received, std::size_t pos) {
    return received[pos] == kCR && received[pos + 1] == kLF;
}

// The two characters at `pos` decoded by `table`; kReplyUnknown when no entry matches.
template <std::size_t N>
std::int16_t LettersAt(const std::vector<std::uint8_t>& received, std::size_t pos,
                       const ReplyLetters (&table)[N]) {
    for (const ReplyLetters& letters : table)
        if (received[pos] == static_cast<std::uint8_t>(letters.first) &&
            received[pos + 1] == static_cast<std::uint8_t>(letters.second))
            return letters.code;
    return kReplyUnknown;
}

} // namespace

std::int16_t GetReplyCode(const std::vector<std::uint8_t>& bytReceived, std::int16_t intReplyPos) {
    RequireReply(bytReceived, intReplyPos, kPlainReplySize);
    const auto p = static_cast<std::size_t>(intReplyPos);
    if (!LineEndAt(bytReceived, p + kPlainLettersAt + kReplyLetterSize)) return kReplyUnknown;
    return LettersAt(bytReceived, p + kPlainLettersAt, kPlainReplies);
}

std::int16_t GetFramedReplyCode(const std::vector<std::uint8_t>& bytReceived,
                                std::int16_t intReplyPos) {
    RequireReply(bytReceived, intReplyPos, kFramedReplySize);
    const auto p = static_cast<std::size_t>(intReplyPos);
    const std::size_t letters = p + kFramedLettersAt;
    if (!LineEndAt(bytReceived, p) || !LineEndAt(bytReceived, letters + kReplyLetterSize))
        return kReplyUnknown;
    return LettersAt(bytReceived, letters, kFramedReplies);
}

} // namespace krv9
