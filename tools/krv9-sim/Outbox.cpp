#include "Outbox.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace krv9sim {

namespace {

// Microseconds, not milliseconds: at ten times the line rate a byte takes under 20 us,
// and rounding every wait up to a whole millisecond would slow the line down.
std::int64_t MicrosecondsUntil(Outbox::Clock::time_point when, Outbox::Clock::time_point now) {
    using namespace std::chrono;
    if (when <= now) return 0;
    return ceil<microseconds>(when - now).count();
}

// Bytes per group handed over with pacing: the usual receive trigger level of a 16550 UART.
constexpr std::size_t kFifoTrigger = 14;

} // namespace

void Outbox::Push(const std::vector<std::uint8_t>& bytes, Clock::duration gap,
                  Clock::time_point now) {
    if (bytes.empty() && gap == Clock::duration::zero()) return;
    if (chunks_.empty()) headBase_ = now;
    // Bytes without a gap of their own simply follow whatever is queued.
    if (gap == Clock::duration::zero() && !chunks_.empty()) {
        chunks_.back().bytes.insert(chunks_.back().bytes.end(), bytes.begin(), bytes.end());
        return;
    }
    chunks_.push_back({bytes, 0, gap, std::nullopt});
}

Outbox::Wait Outbox::Pump(int fd, Clock::time_point now, Clock::duration byteTime) {
    const bool paced = byteTime > Clock::duration::zero();
    while (!chunks_.empty()) {
        Chunk& head = chunks_.front();
        if (!head.readyAt) {
            head.readyAt = headBase_ + head.gap;
            // After an idle line the first byte needs its own time on the line.
            if (paced) nextByteAt_ = std::max(nextByteAt_, *head.readyAt + byteTime);
        }
        if (now < *head.readyAt) return {false, MicrosecondsUntil(*head.readyAt, now)};

        std::size_t due = head.bytes.size() - head.sent;
        if (paced) {
            if (now < nextByteAt_) {
                // Like a UART's receive FIFO, bytes reach the other side in groups: wake
                // when a group has crossed the line, or when the burst's last byte has, so
                // the end of every echo and reply arrives exactly on time.
                const std::size_t group =
                    std::min<std::size_t>(head.bytes.size() - head.sent, kFifoTrigger);
                const auto groupDone = nextByteAt_ + byteTime * static_cast<int>(group - 1);
                return {false, MicrosecondsUntil(groupDone, now)};
            }
            const auto more = static_cast<std::size_t>((now - nextByteAt_) / byteTime);
            due = std::min(due, more + 1);
        }
        if (due > 0) {
            const ssize_t n = ::write(fd, head.bytes.data() + head.sent, due);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {true, -1};
            if (n < 0) {
                chunks_.clear();
                return {};
            }
            head.sent += static_cast<std::size_t>(n);
            if (paced) nextByteAt_ += byteTime * n;
            if (static_cast<std::size_t>(n) < due) return {true, -1};
        }
        if (head.sent == head.bytes.size()) {
            // The next chunk's gap counts from the moment this one has fully gone.
            headBase_ = paced ? nextByteAt_ - byteTime : now;
            chunks_.pop_front();
        }
    }
    return {};
}

} // namespace krv9sim
