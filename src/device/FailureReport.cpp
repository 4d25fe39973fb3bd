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

bool IsPrintable(std::uint8_t byte) {
    return byte >= ' ' && byte <= '~';
}

// The device's answer as a user reads it: its characters in quotes when they are printable
// up to a line end, after the CR LF that opens a framed reply ("NG" for "NG" CR LF and for
// CR LF "NG" CR LF); else its bytes in hex (a copy of a data frame, a line full of noise).
std::string AnswerText(std::vector<std::uint8_t>::const_iterator first,
                       std::vector<std::uint8_t>::const_iterator last) {
    auto textFirst = first;
    if (last - first >= static_cast<std::ptrdiff_t>(kLineEndSize) && first[0] == kCR &&
        first[1] == kLF)
        textFirst += kLineEndSize;
    const auto textLast = std::find_if_not(textFirst, last, IsPrintable);
    if (textFirst != textLast && (textLast == last || *textLast == kCR))
        return std::string("\"").append(textFirst, textLast).append("\"");
    std::string hex;
    const auto shown = std::min<std::ptrdiff_t>(last - first, kMaxAnswerBytes);
    for (auto it = first; it != first + shown; ++it) {
        if (!hex.empty()) hex += ' ';
        hex += ByteText(*it);
    }
    if (first + shown != last) hex += " ...";
    return hex;
}

std::string Tries(int tries) {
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
    const auto address = static_cast<std::uint32_t>(line) * std::tuple_size_v<MemoryImage::Line>;
    return std::string(step) + " " + AddressText(address);
}

std::string RefusalReason(std::string_view step, int tries,
                          const std::vector<std::uint8_t>& received, std::int16_t replyPos) {
    const std::string name = step.empty() ? "the device" : std::string(step);
    if (received.empty()) return name + ": nothing came within the reply window" + Tries(tries);
    const auto echoSize = static_cast<std::size_t>(std::max<std::int16_t>(replyPos, 0));
    if (received.size() < echoSize)
        return name + ": only " + std::to_string(received.size()) +
               " bytes of the echo came within the reply window" + Tries(tries);
    if (received.size() == echoSize)
        return name + ": only the echo came within the reply window" + Tries(tries);
    const std::string answer =
        AnswerText(received.begin() + static_cast<std::ptrdiff_t>(echoSize), received.end());
    if (tries == 1) return name + " refused (answer " + answer + ")";
    return name + " refused " + std::to_string(tries) + " times (last answer " + answer + ")";
}

} // namespace krv9
