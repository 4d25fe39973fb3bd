#include "device/Link.h"

#include "device/FailureReport.h"
#include "device/Replies.h"
#include "frames/ShortFrameLayouts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <iostream>

namespace krv9 {

namespace {

constexpr const char* kSettingsOfButton[] = {"9600,n,8,1", "38400,n,8,1", "57600,n,8,1"};

std::string ReasonOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

} // namespace

Link::Link(SerialPort& port, Panel& panel, ReplyTimer& timer, FrameBuffers& frames)
    : port_(port), panel_(panel), timer_(timer), frames_(frames),
      failureSink_([](const std::string& line) { std::cerr << line << '\n'; }),
      quietMs_(timer.Interval() / kQuietPeriodsPerWindow) {}

void Link::ApplySettings(int lastButton) {
    // Separate tests, not a chain; the buttons form one group, so at most one applies.
    for (int button = kBaud9600Button; button <= lastButton; ++button)
        if (panel_.OptBpsSelected(button)) port_.SetSettings(kSettingsOfButton[button]);
}

void Link::OpenPort() {
    if (port_.PortOpen()) return; // a port found open is used as it is
    comPort_ = panel_.GetCOM();
    port_.SetCommPort(comPort_);
    port_.SetPortOpen(true);
}

void Link::ClosePort() noexcept {
    try {
        if (port_.PortOpen()) port_.SetPortOpen(false);
    } catch (...) {
        // The port is gone already; there is nothing left to close.
    }
}

void Link::Report(const std::function<std::string()>& reason) noexcept {
    try {
        if (failureSink_) failureSink_(FailureLine(comPort_, port_.DevicePath(), reason()));
    } catch (...) {
        // Saying why must never turn a failed operation into a crash.
    }
}

void Link::ReportFailure(std::exception_ptr failure) noexcept {
    Report([&] { return (step_.empty() ? "" : step_ + ": ") + ReasonOf(failure); });
}

void Link::ReportRefusal(int tries, const std::vector<std::uint8_t>& received,
                         std::int16_t replyPos, std::int32_t due, ReplyDecoder decode) noexcept {
    Report([&] {
        DecidingExchange last{received, replyPos, due, static_cast<std::int32_t>(received.size()),
                              std::nullopt};
        if (last.came < due) // a stage that never had its whole amount waiting left it there
            last.came = std::min(last.came + WaitingNow(), due - 1);
        else if (decode)
            last.reply = decode(received, replyPos);
        return RefusalReason(step_, tries, last);
    });
}

std::int32_t Link::WaitingNow() noexcept {
    try {
        return port_.PortOpen() ? port_.InBufferCount() : 0;
    } catch (...) {
        return 0; // a line that went away has nothing waiting
    }
}

void Link::ReportStepFailure(const std::string& step, const std::string& reason) noexcept {
    Report([&] { return step + ": " + reason; });
}

void Link::ReportIfNotDone(std::int16_t code, std::int16_t done) noexcept {
    if (done == kAnyAcceptedReply || code == done) return;
    Report([&] { return NotDoneReason(step_, code, done); });
}

void Link::DiscardLeftovers() {
    // The wait blocks on events like every other; this timer wakes it when the line has
    // been quiet long enough.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    clock.start();
    const qint64 limit = static_cast<qint64>(kQuietLimit) * quietMs_;
    qint64 quietUntil = quietMs_;
    port_.Input();
    for (qint64 left = quietUntil; left > 0; left = quietUntil - clock.elapsed()) {
        wake.start(static_cast<int>(left));
        LetEventsRun();
        if (!port_.Input().empty()) quietUntil = std::min(clock.elapsed() + quietMs_, limit);
    }
}

void Link::LetEventsRun() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (panel_.CloseRequested()) throw OperationAbandoned("the window is closing");
}

std::int16_t Link::WaitForReply(std::int16_t awaited) {
    timer_.SetEnabled(true);
    while (timer_.Enabled()) {
        LetEventsRun();
        if (port_.InBufferCount() >= awaited) timer_.SetEnabled(false);
    }
    const std::int16_t count = port_.InBufferCount();
    bytReceived = port_.Input();
    return count;
}

void Link::CollectStage(std::int32_t stage, std::int32_t target, std::int32_t& count,
                        std::vector<std::uint8_t>& data) {
    // A stage collects only when its whole amount waits at once, and only once.
    while (count < target && timer_.Enabled()) {
        LetEventsRun();
        if (port_.InBufferCount() >= stage) {
            count += port_.InBufferCount();
            const std::vector<std::uint8_t> waiting = port_.Input();
            data.insert(data.end(), waiting.begin(), waiting.end());
        }
    }
}

std::int32_t Link::TransferLongFrame(std::vector<std::uint8_t>& data) {
    std::int32_t count = 0;
    ApplySettings(kFlashLinkLastButton);
    const std::span<const std::uint8_t> frame(frames_.bytLongFrame);
    port_.Output(frame.first(kLongFirstWrite));
    timer_.SetEnabled(true); // the only reply window of this call
    try {
        CollectStage(kLongFirstStage, kLongFirstStage, count, data);
    } catch (const OperationAbandoned&) {
        // The window is closing between the frame's two writes. A device keeps an unfinished
        // frame and would take the next command as its rest: the frame goes out whole first.
        // A line that has gone away meanwhile changes nothing: the window closes all the same.
        try {
            port_.Output(frame.subspan(kLongFirstWrite));
        } catch (const LinkError&) {
        }
        throw;
    }
    // The second half goes out even when the first wait ran out.
    port_.Output(frame.subspan(kLongFirstWrite));
    CollectStage(kLongSecondStage, kLongExchange, count, data);
    if (count >= kLongExchange) timer_.SetEnabled(false);
    return count;
}

std::int32_t Link::TransferShortFrame(std::int16_t intCommMode, std::vector<std::uint8_t>& data) {
    std::int32_t count = 0;
    ApplySettings(kServiceLinkLastButton);
    std::span<const std::uint8_t> frame(frames_.bytShortFrame);
    if (intCommMode == kLinkMode1) {
        BuildPrefixedFrame(frames_.bytPrefixedFrame, frames_.bytShortFrame);
        frame = frames_.bytPrefixedFrame;
    }
    const std::int32_t awaited = ServiceFrameAwaited(intCommMode);
    port_.Output(frame);
    timer_.SetEnabled(true);
    CollectStage(awaited, awaited, count, data);
    if (count >= awaited) timer_.SetEnabled(false);
    return count;
}

std::int16_t Link::SendTextCommand(std::string_view text, std::int16_t replyPos,
                                   std::int16_t awaited, ReplyDecoder decode,
                                   const std::function<bool(std::int16_t)>& accepts,
                                   std::int16_t done) {
    port_.Output(std::string(text));
    if (WaitForReply(awaited) >= awaited) {
        const std::int16_t code = decode(bytReceived, replyPos);
        if (accepts(code)) {
            ReportIfNotDone(code, done);
            return code;
        }
    }
    ReportRefusal(1, bytReceived, replyPos, awaited, decode);
    return kInlineError;
}

std::int16_t Link::SendFrameUntilAccepted(const FrameTries& frame,
                                          const std::function<void()>& rebuild) {
    for (int attempt = 0; attempt < frame.tries; ++attempt) {
        if (attempt > 0) DiscardLeftovers(); // the failed try's late bytes are not this one's
        if (rebuild) rebuild();
        if (TransferFrame(frame.mode) < frame.due) continue;
        const std::int16_t code = GetReplyCode(bytReceived, frame.replyPos);
        if (frame.accepted.Has(code)) {
            ReportIfNotDone(code, frame.done);
            return code;
        }
    }
    ReportRefusal(frame.tries, bytReceived, frame.replyPos, frame.due, GetReplyCode);
    return kRetriesUsedUp;
}

std::int16_t Link::TransferFrame(std::int16_t intCommMode) {
    std::vector<std::uint8_t> data;
    std::int32_t count = 0;
    if (intCommMode == kLinkMode2)
        count = TransferLongFrame(data);
    else if (intCommMode == kLinkMode0 || intCommMode == kLinkMode1)
        count = TransferShortFrame(intCommMode, data);
    else
        throw LinkError("no frame is defined for link mode " + std::to_string(intCommMode));
    bytReceived = std::move(data);
    return static_cast<std::int16_t>(std::min<std::int32_t>(count, INT16_MAX));
}

} // namespace krv9
