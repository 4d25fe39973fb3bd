// krv9-sim: a simulated KR-V9 on a pseudo-terminal, for the end-to-end tests, the
// benchmark and the demo. One thread: poll() on the master side and a signal pipe, the
// device fed byte by byte, its output sent through a (optionally paced) queue.

#include "Device.h"
#include "Flash.h"
#include "Options.h"
#include "Outbox.h"
#include "Pty.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <unistd.h>

using namespace krv9sim;
using Clock = Outbox::Clock;

namespace {

// Junk bytes sent this long after a reply (--late).
constexpr auto kLateGap = std::chrono::milliseconds(50);
// How long to leave a master alone that reports neither data nor a clean empty read.
constexpr auto kMasterBackoff = std::chrono::milliseconds(10);
// Bits per byte on the line: start, 8 data bits, stop.
constexpr double kBitsPerByte = 10.0;
constexpr std::size_t kReadSize = 4096;
// The junk byte of --late: 0x55 alternates its bits, easy to spot in a line trace.
constexpr std::uint8_t kLateByte = 0x55;

int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

// SIGTERM and SIGINT wake the poll through a pipe, so the loop ends in one place.
bool SetupSignals() {
    if (::pipe(gSignalPipe) != 0) return false;
    for (const int fd : gSignalPipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGTERM, &action, nullptr) != 0) return false;
    if (::sigaction(SIGINT, &action, nullptr) != 0) return false;
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

class LogFile {
public:
    bool Open(const std::string& path) {
        if (path.empty()) return true;
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        return fd_ >= 0;
    }
    // One write per line, so that a reader never sees half of one.
    void Line(const std::string& text) const {
        if (fd_ < 0 || text.empty()) return;
        const std::string line = text + "\n";
        [[maybe_unused]] const ssize_t n = ::write(fd_, line.data(), line.size());
    }

private:
    int fd_ = -1;
};

void SaveFlash(const Flash& flash, const std::string& path) {
    if (path.empty()) return;
    if (const std::string error = flash.Save(path); !error.empty())
        std::fprintf(stderr, "krv9-sim: %s\n", error.c_str());
}

Clock::duration ByteTime(const Options& options, unsigned baud) {
    if (!options.pace || baud == 0) return Clock::duration::zero();
    const double seconds = kBitsPerByte / baud / options.paceFactor;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Everything the simulator needs before the line opens: the starting flash, the log, the
// signals, the pseudo-terminal and its link. Returns an error text, empty on success.
std::string Prepare(const Options& options, Flash& flash, LogFile& log, Pty& pty) {
    std::string error;
    if (!options.flashIn.empty()) error = flash.Load(options.flashIn);
    if (error.empty() && !log.Open(options.log))
        error = "cannot open " + options.log + ": " + std::strerror(errno);
    if (error.empty() && !SetupSignals()) error = std::string("signals: ") + std::strerror(errno);
    if (error.empty()) OpenPty(pty, error);
    if (error.empty() && !options.link.empty()) MakeLink(options.link, pty.path, error);
    return error;
}

// The device on the line: waits for bytes, feeds them to the device, and queues its
// echo and replies, until a signal ends it.
class Session {
public:
    Session(const Options& options, Flash& flash, const LogFile& log, Pty& pty)
        : options_(options), flash_(flash), log_(log), pty_(pty), device_(options.faults, flash) {}

    void Run() {
        if (options_.hangupAfter == 0) HangUp();
        while (WaitForLine())
            if (readable_) Receive();
    }

private:
    bool WaitForLine();
    void Receive();
    void Answer(std::uint8_t byte, unsigned baud, Clock::time_point now);
    void HangUp();

    const Options& options_;
    Flash& flash_;
    const LogFile& log_;
    Pty& pty_;
    Device device_;
    Outbox outbox_;
    long received_ = 0;
    bool hungUp_ = false;
    bool readable_ = false;
    Clock::time_point masterBackoffUntil_{};
};

// Sends whatever is due, then sleeps until the line has bytes or room for more, the next
// byte is due, or a signal came. False when the simulator is to stop.
bool Session::WaitForLine() {
    const Clock::time_point now = Clock::now();
    Outbox::Wait wait;
    if (!hungUp_) wait = outbox_.Pump(pty_.master, now, ByteTime(options_, LineBaud(pty_.slave)));

    pollfd fds[2] = {{gSignalPipe[0], POLLIN, 0}, {-1, 0, 0}};
    std::int64_t timeoutUs = wait.timeoutUs;
    if (!hungUp_ && now >= masterBackoffUntil_) {
        fds[1] = {pty_.master, static_cast<short>(POLLIN | (wait.writable ? POLLOUT : 0)), 0};
    } else if (!hungUp_) {
        const std::int64_t backoff =
            std::chrono::ceil<std::chrono::microseconds>(masterBackoffUntil_ - now).count();
        timeoutUs = timeoutUs < 0 ? backoff : std::min(timeoutUs, backoff);
    }
    const timespec timeout{static_cast<time_t>(timeoutUs / 1'000'000),
                           static_cast<long>(timeoutUs % 1'000'000) * 1000};
    if (::ppoll(fds, 2, timeoutUs < 0 ? nullptr : &timeout, nullptr) < 0 && errno != EINTR) {
        std::fprintf(stderr, "krv9-sim: poll: %s\n", std::strerror(errno));
        return false;
    }
    if (fds[0].revents & POLLIN) return false; // SIGTERM or SIGINT
    readable_ = (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return true;
}

void Session::Receive() {
    std::uint8_t buffer[kReadSize];
    const ssize_t n = ::read(pty_.master, buffer, sizeof buffer);
    if (n <= 0) {
        // EIO: no slave descriptor open (ours keeps one, so this is unexpected);
        // look again shortly rather than spin on a hung-up master.
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            masterBackoffUntil_ = Clock::now() + kMasterBackoff;
        return;
    }
    const Clock::time_point now = Clock::now();
    const unsigned baud = LineBaud(pty_.slave);
    for (ssize_t i = 0; i < n; ++i) {
        Answer(buffer[i], baud, now);
        if (++received_ == options_.hangupAfter) {
            HangUp();
            return;
        }
    }
}

void Session::Answer(std::uint8_t byte, unsigned baud, Clock::time_point now) {
    const Step step = device_.Feed(byte, baud);
    if (step.echo) outbox_.Push({byte}, Clock::duration::zero(), now);
    log_.Line(step.log);
    if (!step.reply.empty()) {
        // A late reply holds back everything after it too: the outbox keeps the line's order.
        using std::chrono::milliseconds;
        outbox_.Push(step.reply, milliseconds(options_.delayMs) + milliseconds(step.replyDelayMs),
                     now);
        if (options_.lateBytes > 0)
            outbox_.Push(
                std::vector<std::uint8_t>(static_cast<std::size_t>(options_.lateBytes), kLateByte),
                kLateGap, now);
    }
    if (step.saveFlash) SaveFlash(flash_, options_.flashOut);
}

// A pulled cable: what is queued goes out if it can, then the line is gone for good.
void Session::HangUp() {
    log_.Line("HANGUP");
    outbox_.Pump(pty_.master, Clock::now(), Clock::duration::zero());
    outbox_.Clear();
    CloseFd(pty_.master);
    CloseFd(pty_.slave);
    SaveFlash(flash_, options_.flashOut);
    hungUp_ = true;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::optional<Options> parsed = ParseOptions(argc, argv, error);
    if (!parsed) {
        std::fprintf(stderr, "krv9-sim: %s\n", error.c_str());
        return 2;
    }
    const Options& options = *parsed;
    if (options.help) {
        std::fputs(HelpText(), stdout);
        return 0;
    }

    Flash flash;
    LogFile log;
    Pty pty;
    error = Prepare(options, flash, log, pty);
    if (!error.empty()) {
        std::fprintf(stderr, "krv9-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", pty.path.c_str());
    std::fflush(stdout);

    Session(options, flash, log, pty).Run();

    SaveFlash(flash, options.flashOut);
    if (!options.link.empty()) ::unlink(options.link.c_str());
    CloseFd(pty.master);
    CloseFd(pty.slave);
    return 0;
}
