/*
 * Turns a failed device step into text. FailureLine frames a reason with the program name and
 * port, and StepAt names a step by its address. RefusalReason builds the reason from a
 * DecidingExchange, and NotDoneReason builds it from two reply codes. Replies are named by their
 * two letters through the reply tables. Device bytes are shown in hex and cut to one service
 * answer's length.
 */
#include "device/FailureReport.h"

#include "device/Panel.h"
#include "frames/DeviceProtocol.h"
#include "image/HexText.h"
#include "image/MemoryImage.h"

#include <algorithm>
#include <tuple>

namespace krv9 {

namespace {

constexpr const char* kProgramName = "krv9-writer";
// Enough to show a service answer whole; anything longer is cut.
constexpr std::ptrdiff_t kMaxAnswerBytes = kServiceAnswerSize;

// The device's bytes in hex, cut after enough to show a service answer whole.
std::string HexBytes(std::vector<std::uint8_t>::const_iterator first,
                     std::vector<std::uint8_t>::const_iterator last) {
    std::string hex;
    // At most kMaxAnswerBytes bytes are printed; any that are cut are marked by a trailing " ...".
    const auto shown = std::min<std::ptrdiff_t>(last - first, kMaxAnswerBytes);
    for (auto it = first; it != first + shown; ++it) {
        if (!hex.empty()) hex += ' ';
        hex += ByteText(*it);
    }
    if (first + shown != last) hex += " ...";
    return hex;
}

// A reply by its letters, in quotes: "CT". The two forms share OK and NG and no other code.
std::string Quoted(std::int16_t code) {
    const auto quote = [](const ReplyLetters& r) {
        return std::string{'"', r.first, r.second, '"'};
    };
    // Plain replies are looked up before framed ones. A code found in neither table is shown by
    // its number, as "code 7".
    for (const ReplyLetters& r : kPlainReplies)
        if (r.code == code) return quote(r);
    for (const ReplyLetters& r : kFramedReplies)
        if (r.code == code) return quote(r);
    return "code " + std::to_string(code);
}

std::string Tries(int tries) {
    // A single try adds nothing; 3 tries give " (3 tries)".
    return tries == 1 ? "" : " (" + std::to_string(tries) + " tries)";
}

} // namespace

std::string FailureLine(std::int16_t com, const std::string& path, const std::string& reason) {
    const std::string head = std::string(kProgramName) + ": ";
    if (com == kNoComPort) return head + "no COM port is checked in the \"COM port\" menu";
    std::string where = "COM" + std::to_string(com);
    if (!path.empty()) where += " (" + path + ")";
    return head + where + ": " + reason;
}

std::string StepAt(std::string_view step, std::int32_t line) {
    // The line index times the bytes per image line gives the address that is shown.
    const auto address = static_cast<std::uint32_t>(line) * std::tuple_size_v<MemoryImage::Line>;
    return std::string(step) + " " + AddressText(address);
}

std::string RefusalReason(std::string_view step, int tries, const DecidingExchange& last) {
    const std::string name = step.empty() ? "the device" : std::string(step);
    // The cases are tested in order: nothing came, too few bytes, a decoded known reply, a
    // differing copy, then unknown bytes shown in hex.
    if (last.came == 0) return name + ": nothing came within the reply window" + Tries(tries);
    if (last.received.size() < static_cast<std::size_t>(last.due))
        return name + ": only " + std::to_string(last.came) + " of " + std::to_string(last.due) +
               " bytes came within the reply window" + Tries(tries);

    // Once: "(answer ...)"; after several tries: "10 times (last answer ...)".
    const bool once = tries == 1;
    const std::string times = once ? "" : " " + std::to_string(tries) + " times";
    const std::string which = once ? " (" : " (last ";
    if (last.reply && *last.reply != kReplyUnknown)
        return name + " refused" + times + which + "answer " + Quoted(*last.reply) + ")";
    // replyPos is clamped into the received range, so a position past the end shows an empty
    // answer.
    const auto own = last.received.begin() +
                     std::clamp<std::ptrdiff_t>(last.replyPos, 0, std::ssize(last.received));
    const std::string bytes = HexBytes(own, last.received.end());
    if (!last.reply)
        return name + ": the copy came back different" + times + which + "copy " + bytes + ")";
    const std::string inTries = once ? "" : " in " + std::to_string(tries) + " tries";
    return name + ": no known reply" + inTries + which + "answer " + bytes + ")";
}

std::string NotDoneReason(std::string_view step, std::int16_t answered, std::int16_t done) {
    const std::string reply = std::string(step) + " answered " + Quoted(answered);
    // A region error is spelled out in place of naming the reply that was wanted.
    if (answered == kFramedRE) return reply + " (region error)";
    return reply + ", not " + Quoted(done);
}

} // namespace krv9
