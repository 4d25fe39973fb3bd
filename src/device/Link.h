#pragma once
// The serial link shared by every device operation: the baud-rate rule, opening and
// closing the port, waiting for the device's echo and reply inside the reply window,
// and TransferFrame, which sends the frame of a link mode and collects the answer.

#include "device/LinkError.h"
#include "device/Panel.h"
#include "device/ReplyTimer.h"
#include "device/SerialPort.h"
#include "frames/DeviceProtocol.h"
#include "frames/FrameBuffers.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace krv9 {

// How far the settings rule reaches: the service links and the port command consult the
// 9600 and 38400 buttons only, the flash link and the model check all three.
inline constexpr int kServiceLinkLastButton = kBaud38400Button;
inline constexpr int kFlashLinkLastButton = kBaud57600Button;
// An operation given an unknown link mode consults no button at all.
inline constexpr int kNoBaudButton = kBaud9600Button - 1;

// Results: a frame-exchanging operation that used up its tries without an accepted
// reply; an inline-waiting operation when anything goes wrong; a frame-exchanging
// operation when a run-time error was caught.
inline constexpr std::int16_t kRetriesUsedUp = 1;
inline constexpr std::int16_t kInlineError = 8;
inline constexpr std::int16_t kFrameError = -1;

class Link {
public:
    // Receives the one line that says why an operation failed (without a line end).
    using FailureSink = std::function<void(const std::string& line)>;
    // Decodes the reply that stands at a position of the receive buffer.
    using ReplyDecoder = std::int16_t (*)(const std::vector<std::uint8_t>&, std::int16_t);
    // The reply window holds this many quiet periods, and the wait for a quiet line takes
    // at most kQuietLimit of them.
    static constexpr int kQuietPeriodsPerWindow = 5;
    static constexpr int kQuietLimit = 3;

    // TransferFrame sends from `frames`, the window's frame buffers (in link mode 1 it
    // puts the prefixed form together there first).
    Link(SerialPort& port, Panel& panel, ReplyTimer& timer, FrameBuffers& frames);

    // Receive buffer: the bytes of the last completed read, echo first, then the reply.
    std::vector<std::uint8_t> bytReceived;

    SerialPort& Port() { return port_; }

    // The settings rule: the baud buttons optBPS(0)..optBPS(lastButton) are consulted in
    // order and a selected one sets Settings. Stopping at 38400 leaves a selected 57600 unapplied.
    void ApplySettings(int lastButton);

    // Opening step: a closed port is given the checked COM number and opened.
    void OpenPort();
    // Closing step: an open port is closed. Never throws.
    void ClosePort() noexcept;

    // Runs one device operation the same way every time: open the port, run the body,
    // turn any run-time failure into errorResult (saying why, and in which step, on the
    // failure sink), and close the port on every path.
    template <typename Body> std::int16_t RunOperation(std::int16_t errorResult, Body&& body) {
        std::int16_t result = errorResult;
        step_.clear();
        try {
            OpenPort();
            result = body();
        } catch (const OperationAbandoned&) {
            result = errorResult; // the window is closing: nothing to report
        } catch (...) {
            result = errorResult;
            ReportFailure(std::current_exception());
        }
        ClosePort();
        return result;
    }

    // Where failures are reported; standard error unless replaced (tests capture it).
    void SetFailureSink(FailureSink sink) { failureSink_ = std::move(sink); }

    // The step of the running operation that a failure line names ("model check", "block
    // C1400"); an operation sets it before it talks to the device, and the next operation
    // starts without one.
    void SetStep(std::string step) { step_ = std::move(step); }
    // The step's tries are used up without an accepted reply: one line on the failure sink
    // with the step, the tries and what the deciding exchange brought. `received` is its
    // receive buffer (the device's own bytes from `replyPos`), `due` the bytes it awaited;
    // a complete one's reply is read by `decode`, or, with no decoder, its bytes are the
    // device's copy of a data frame, which differed. Bytes a short stage left waiting count
    // as come. Never throws.
    void ReportRefusal(int tries, const std::vector<std::uint8_t>& received, std::int16_t replyPos,
                       std::int32_t due, ReplyDecoder decode) noexcept;
    // A step that fails before anything is sent (an image line that no frame can address):
    // one line on the failure sink naming it and why. Never throws.
    void ReportStepFailure(const std::string& step, const std::string& reason) noexcept;

    // Before a failed step is tried again: waits until the line has been quiet for the
    // quiet period and throws away what came, so that the next try reads its own echo and
    // reply, not the rest of a cut echo or a reply that came after its window. A line that
    // never goes quiet is given kQuietLimit quiet periods at most.
    void DiscardLeftovers();
    // The quiet period: how late a reply may come after its window and still be kept out of
    // the next try. A fifth of the reply window (1 s of the device's 5 s), so that a window
    // shortened for a test shortens it too.
    void SetQuietPeriod(int ms) { quietMs_ = ms; }

    // Inline wait for `awaited` bytes after a command went out: the reply window is
    // opened, events run until enough bytes wait or the window closes, then every
    // waiting byte replaces bytReceived. Returns the received count.
    std::int16_t WaitForReply(std::int16_t awaited);

    // Sends the frame of the link mode and collects echo and answer within one reply
    // window; bytReceived is replaced with what came. Returns the received count.
    std::int16_t TransferFrame(std::int16_t intCommMode);

    // One text command of the current step, sent once: waits inline for `awaited` bytes and
    // decodes the reply at `replyPos`. The code when `accepts` takes it (said on the failure
    // sink when it is not `done`, see ReportIfNotDone); else kInlineError, said too.
    std::int16_t SendTextCommand(std::string_view text, std::int16_t replyPos, std::int16_t awaited,
                                 ReplyDecoder decode,
                                 const std::function<bool(std::int16_t)>& accepts,
                                 std::int16_t done);

    // How the frame of a step is tried: the link mode it goes out in, the bytes its exchange
    // awaits and where its reply stands, the replies that end the tries and of those the one
    // that has the step done, and how often it is sent at most.
    struct FrameTries {
        std::int16_t mode;
        std::int16_t due;
        std::int16_t replyPos;
        AcceptedReplies accepted;
        std::int16_t done;
        int tries;
    };
    // The frame of the current step, sent until its reply is accepted: returns that reply
    // (said on the failure sink when it is not `done`), or kRetriesUsedUp when no try brought
    // one, said too. What a failed try left on the line is thrown away before the next
    // (DiscardLeftovers). `rebuild`, when given, fills the frame afresh before every try;
    // otherwise the same bytes go out again.
    std::int16_t SendFrameUntilAccepted(const FrameTries& frame,
                                        const std::function<void()>& rebuild = {});

private:
    // One pass of a wait: lets pending window events run, blocking until at least one
    // arrives (serial data and the timer tick are both events), so a quiet line costs
    // no CPU. Throws OperationAbandoned when the window is being closed.
    void LetEventsRun();
    // Collects everything waiting once at least `stage` bytes wait at once.
    void CollectStage(std::int32_t stage, std::int32_t target, std::int32_t& count,
                      std::vector<std::uint8_t>& data);
    std::int32_t TransferLongFrame(std::vector<std::uint8_t>& data);
    std::int32_t TransferShortFrame(std::int16_t intCommMode, std::vector<std::uint8_t>& data);
    // An accepted reply that is not `done`, the one that has the step done ("OK" to the
    // flash-link entry, which enters only on "CT"): one line on the failure sink, since the
    // step has failed all the same. Nothing for `done` itself or kAnyAcceptedReply.
    void ReportIfNotDone(std::int16_t code, std::int16_t done) noexcept;
    // One line naming the port, the step and the reason, to the failure sink. Never throws.
    void ReportFailure(std::exception_ptr failure) noexcept;
    void Report(const std::function<std::string()>& reason) noexcept;
    // Bytes received and not collected; 0 when the port cannot tell. Never throws.
    std::int32_t WaitingNow() noexcept;

    SerialPort& port_;
    Panel& panel_;
    ReplyTimer& timer_;
    FrameBuffers& frames_;
    std::int16_t comPort_ = kFirstComPort; // the number the port was last opened with
    FailureSink failureSink_;
    std::string step_;
    int quietMs_;
};

} // namespace krv9
