// What the device still has to send, in order: echo bytes, replies, late junk. A chunk may
// have to wait a gap after everything before it has gone (a reply delay, late bytes), and
// with pacing every byte takes its time on the line, as through a real UART.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace krv9sim {

class Outbox {
public:
    using Clock = std::chrono::steady_clock;

    // What the caller's poll() has to wait for before Pump can send more.
    struct Wait {
        bool writable = false;       // the line would not take more: wait for POLLOUT
        std::int64_t timeoutUs = -1; // the next byte is due in this time (us); -1: nothing waits
    };

    void Push(const std::vector<std::uint8_t>& bytes, Clock::duration gap, Clock::time_point now);
    void Clear() { chunks_.clear(); }

    // Writes to `fd` whatever is due at `now`. `byteTime` is the time one byte takes on the
    // line; zero sends at once. A descriptor that fails for good makes the queue drop
    // its bytes, as a line that no longer carries them.
    Wait Pump(int fd, Clock::time_point now, Clock::duration byteTime);

private:
    struct Chunk {
        std::vector<std::uint8_t> bytes;
        std::size_t sent = 0;
        Clock::duration gap{};
        std::optional<Clock::time_point> readyAt;
    };

    std::deque<Chunk> chunks_;
    Clock::time_point headBase_{};   // the head chunk's gap counts from here
    Clock::time_point nextByteAt_{}; // with pacing: when the next byte has crossed the line
};

} // namespace krv9sim
