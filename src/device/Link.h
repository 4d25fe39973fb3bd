#pragma once
// The serial link shared by every device operation: the baud-rate rule, opening and
// closing the port, waiting for the device's echo and reply inside the reply window,
// and TransferFrame, which sends the frame of a link mode and collects the answer.

#include "device/LinkError.h"
#include "device/Panel.h"
#include "device/ReplyTimer.h"
#include "device/SerialPort.h"

#include <array>
#include <cstdint>
#include <vector>

namespace krv9 {

// Link modes: 0 entered with "QX~E", 1 with "FL", 2 the flash link "QX~FLASH".
inline constexpr std::int16_t kLinkMode0 = 0;
inline constexpr std::int16_t kLinkMode1 = 1;
inline constexpr std::int16_t kLinkMode2 = 2;

inline constexpr std::size_t kShortFrameSize = 20;
inline constexpr std::size_t kPrefixedFrameSize = 23;
inline constexpr std::size_t kLongFrameSize = 1032;
// A complete flash-link exchange: the frame's echo and the 4-byte reply behind it.
inline constexpr std::int16_t kLongExchange = kLongFrameSize + 4;

// Result of the inline-waiting operations when anything goes wrong, and of the
// frame-exchanging operations when a run-time error was caught.
inline constexpr std::int16_t kInlineError = 8;
inline constexpr std::int16_t kFrameError = -1;

class Link {
public:
    Link(SerialPort& port, Panel& panel, ReplyTimer& timer);

    // Receive buffer: the bytes of the last completed read, echo first, then the reply.
    std::vector<std::uint8_t> bytReceived;
    // Frame buffers; they keep their bytes between frames (the short-frame builders rely on it).
    std::array<std::uint8_t, kShortFrameSize> bytShortFrame{};
    std::array<std::uint8_t, kPrefixedFrameSize> bytPrefixedFrame{};
    std::array<std::uint8_t, kLongFrameSize> bytLongFrame{};

    SerialPort& Port() { return port_; }
    Panel& Window() { return panel_; }
    ReplyTimer& Timer1() { return timer_; }

    // The settings rule: the baud buttons optBPS(0)..optBPS(lastButton) are consulted in
    // order and a selected one sets Settings. lastButton 1 leaves a selected 57600 unapplied.
    void ApplySettings(int lastButton);

    // Opening step: a closed port is given the checked COM number and opened.
    void OpenPort();
    // Closing step: an open port is closed. Never throws.
    void ClosePort() noexcept;

    // Runs one device operation the same way every time: open the port, run the body,
    // turn any run-time failure into errorResult, and close the port on every path.
    template <typename Body> std::int16_t RunOperation(std::int16_t errorResult, Body&& body) {
        std::int16_t result = errorResult;
        try {
            OpenPort();
            result = body();
        } catch (...) {
            result = errorResult;
        }
        ClosePort();
        return result;
    }

    // Inline wait for `awaited` bytes after a command went out: the reply window is
    // opened, events run until enough bytes wait or the window closes, then every
    // waiting byte replaces bytReceived. Returns the received count.
    std::int16_t WaitForReply(std::int16_t awaited);

    // Sends the frame of the link mode and collects echo and answer within one reply
    // window; bytReceived is replaced with what came. Returns the received count.
    std::int16_t TransferFrame(std::int16_t intCommMode);

private:
    // One pass of a wait: lets pending window events run, blocking until at least one
    // arrives (serial data and the timer tick are both events), so a quiet line costs
    // no CPU. Throws LinkError when the window is being closed.
    void LetEventsRun();
    // Collects everything waiting once at least `stage` bytes wait at once.
    void CollectStage(std::int32_t stage, std::int32_t target, std::int32_t& count,
                      std::vector<std::uint8_t>& data);

    SerialPort& port_;
    Panel& panel_;
    ReplyTimer& timer_;
};

} // namespace krv9
