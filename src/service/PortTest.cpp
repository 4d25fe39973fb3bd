#include "service/PortTest.h"

#include "device/Replies.h"

namespace krv9 {

std::int16_t PortTest::SendPortCommand() {
    // The port command never runs at 57600: a selected optBPS(2) leaves Settings as it was.
    link_.ApplySettings(kServiceLinkLastButton);

    // The pin text goes out byte for byte as typed: neither trimmed nor checked.
    std::string command = std::string(kPortCommandHead) + panel_.PinNumberText();
    for (int k = 0; k < kPortActionCount; ++k) {
        if (panel_.PortOptionSelected(k)) {
            command += static_cast<char>(kFirstPortAction + k);
            command += kCommandEnd;
        }
    }

    return link_.RunOperation(kInlineError, [&] {
        link_.SetStep(std::string(kPortTestStep));
        // Every answer the decoder knows is the pin's state or the device's word on it.
        return link_.SendTextCommand(
            command, kPortReplyPos, kPortAwaited, GetFramedReplyCode,
            [](std::int16_t code) { return code != kReplyUnknown; }, kAnyAcceptedReply);
    });
}

std::string PortTest::ResultText(std::int16_t result) {
    switch (result) {
    case kReplyOK:
        return "OK";
    case kReplyNG:
        return "NG";
    case kFramed00:
        return "L出力";
    case kFramed01:
        return "H出力";
    case kFramed02:
        return "L入力";
    case kFramed03:
        return "H入力";
    default:
        return "???";
    }
}

} // namespace krv9
