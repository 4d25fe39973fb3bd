#include "service/ServiceLink.h"

#include "device/FailureReport.h"
#include "device/Replies.h"
#include "frames/FrameRules.h"
#include "image/HexText.h"

namespace krv9 {

namespace {

// What a link mode fixes for both operations: the last baud button consulted by the
// settings rule, the bytes awaited per frame (echo and the device's own bytes) and the
// reply position (the echo length).
struct ModeConstants {
    int lastButton;
    std::int16_t awaited;
    std::int16_t replyPos;
};

// The reply position is the echo's length; the device's own bytes follow it. Link mode 2
// has its 25-byte variants, which are never sent (see SendServiceFrame).
ModeConstants ConstantsOf(std::int16_t intCommMode) {
    if (intCommMode < kLinkMode0 || intCommMode > kLinkMode2)
        return {kNoBaudButton, 0, 0}; // no settings, and no frame to send
    const int lastButton =
        intCommMode == kLinkMode2 ? kFlashLinkLastButton : kServiceLinkLastButton;
    return {lastButton, ServiceFrameAwaited(intCommMode), ServiceFrameSent(intCommMode)};
}

// A word other than ERASE and END gives the same result as tries used up, and sends nothing.
constexpr std::int16_t kUnknownWord = kRetriesUsedUp;

} // namespace

void ServiceLink::RequireShortFrameMode(std::int16_t intCommMode) {
    // The flash link's 25-byte variants would go out inside the 1032-byte long frame
    // with whatever the buffer holds behind them, and their reply would not stand
    // where it is read; better to send nothing at all.
    if (intCommMode != kLinkMode0 && intCommMode != kLinkMode1)
        throw LinkError("link mode " + std::to_string(intCommMode) +
                        " has no short frame that can be sent");
}

std::int16_t ServiceLink::SendServiceFrame(std::int16_t intCommMode) {
    RequireShortFrameMode(intCommMode);
    return link_.TransferFrame(intCommMode);
}

std::int16_t ServiceLink::SendCommandWord(std::string_view strCommand, std::int16_t intCommMode,
                                          std::int16_t intEraseParam) {
    const ModeConstants mode = ConstantsOf(intCommMode);
    link_.ApplySettings(mode.lastButton);
    return link_.RunOperation(kFrameError, [&]() -> std::int16_t {
        if (strCommand == kEraseWordName)
            frames_.BuildEraseFrame(intCommMode, intEraseParam);
        else if (strCommand == kEndWordName)
            frames_.BuildEndFrame(intCommMode);
        else
            return kUnknownWord;
        link_.SetStep(std::string(kCommandWordStep) + " " + std::string(strCommand));
        RequireShortFrameMode(intCommMode);
        // Built once: every try sends the same bytes.
        return link_.SendFrameUntilAccepted({intCommMode, mode.awaited, mode.replyPos,
                                             kCommandWordAccepted, kCommandWordDone,
                                             kServiceTries});
    });
}

std::int16_t ServiceLink::WriteLineFrame(std::int16_t intCommMode,
                                         const std::function<void()>& buildFrame) {
    const ModeConstants mode = ConstantsOf(intCommMode);
    // What decided the last try: the device's copy (no reply to decode), or its answer to
    // the OK frame. The answer to an NG frame decides nothing and is not what a failure
    // line should show.
    std::vector<std::uint8_t> decisive;
    Link::ReplyDecoder decisiveReply = nullptr;
    for (int attempt = 0; attempt < kServiceTries; ++attempt) {
        if (attempt > 0) link_.DiscardLeftovers(); // the failed try's late bytes are not ours
        // Rebuilt every try: the answer frame of the last try overwrote bytes 0..3.
        buildFrame();
        const std::int16_t count = SendServiceFrame(intCommMode);
        decisive = link_.bytReceived;
        decisiveReply = nullptr;
        if (count < mode.awaited) continue;
        if (frames_.CheckFrameEcho(mode.replyPos) == 1) {
            frames_.BuildOkFrame();
            const bool answered = SendServiceFrame(intCommMode) >= mode.awaited;
            decisive = link_.bytReceived;
            decisiveReply = GetReplyCode;
            if (answered && GetReplyCode(link_.bytReceived, mode.replyPos) == kReplyOK) return 0;
        } else {
            // The copy came back wrong (or could not be compared): the device is told so
            // and the line goes out again; what it says to the NG frame does not matter.
            frames_.BuildNgFrame();
            SendServiceFrame(intCommMode);
        }
    }
    link_.ReportRefusal(kServiceTries, decisive, mode.replyPos, mode.awaited, decisiveReply);
    return kRetriesUsedUp;
}

std::int16_t ServiceLink::WriteFlashImage(std::int16_t intCommMode) {
    link_.ApplySettings(ConstantsOf(intCommMode).lastButton);
    return link_.RunOperation(kFrameError, [&]() -> std::int16_t {
        for (std::int32_t line = kFirstLine; line <= kLastNormalLine; ++line) {
            panel_.SetStatusText(LineAddressText(line));
            if (!image_.blnLinePresent[line]) continue;
            link_.SetStep(StepAt(kLineStep, line));
            const auto build = [&] { frames_.BuildDataFrame(intCommMode, line); };
            if (WriteLineFrame(intCommMode, build) != 0)
                return kRetriesUsedUp; // later lines stay unsent
        }
        return 0;
    });
}

bool ServiceLink::CanFrameImage() {
    for (std::int32_t line = kFirstLine; line <= kLastNormalLine; ++line) {
        if (image_.blnLinePresent[line] && !ShortFrameCanAddress(line)) {
            link_.ReportStepFailure(StepAt(kLineStep, line), FrameAddressError(line).what());
            return false;
        }
    }
    return true;
}

} // namespace krv9
