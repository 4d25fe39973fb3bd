// krv9-sim: a simulated KR-V9 on a pseudo-terminal, for the end-to-end tests, the
// benchmark and the demo. One thread: poll() on the master side and a signal pipe, the
// device fed byte by byte, its output sent through a (optionally paced) queue.

#include "Device.h"
#include "Flash.h"
#include "Options.h"
#include "Outbox.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace krv9sim;
using Clock = Outbox::Clock;

namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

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

unsigned BaudOf(speed_t speed) {
    static const struct {
        speed_t code;
        unsigned baud;
    } kRates[] = {
        {B0, 0},           {B300, 300},       {B600, 600},       {B1200, 1200},     {B2400, 2400},
        {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
        {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    for (const auto& rate : kRates)
        if (rate.code == speed) return rate.baud;
    return 0;
}

// The output speed the writer set on the slave; 0 when the line is gone.
unsigned LineBaud(int slave) {
    termios tio{};
    if (slave < 0 || ::tcgetattr(slave, &tio) != 0) return 0;
    return BaudOf(::cfgetospeed(&tio));
}

struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;
};

bool OpenPty(Pty& pty, std::string& error) {
    pty.master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    ::fcntl(pty.master, F_SETFD, FD_CLOEXEC);
    ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    const char* name = ::ptsname(pty.master);
    if (!name) {
        error = std::string("ptsname: ") + std::strerror(errno);
        return false;
    }
    pty.path = name;
    // Our own descriptor keeps the slave alive while the writer closes and reopens the
    // port, and lets us read the line settings that the writer applies.
    pty.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (pty.slave < 0 || ::tcgetattr(pty.slave, &tio) != 0) {
        error = "cannot open " + pty.path + ": " + std::strerror(errno);
        return false;
    }
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B57600);
    ::cfsetospeed(&tio, B57600);
    if (::tcsetattr(pty.slave, TCSANOW, &tio) != 0) {
        error = "cannot set " + pty.path + " raw: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Replaces an existing symlink (never a real file) by one to `target`.
bool MakeLink(const std::string& link, const std::string& target, std::string& error) {
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = link + " exists and is not a symlink";
        return false;
    }
    const std::string temporary = link + ".new" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), link.c_str()) != 0) {
        error = "cannot link " + link + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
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

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

Clock::duration ByteTime(const Options& options, unsigned baud) {
    if (!options.pace || baud == 0) return Clock::duration::zero();
    const double seconds = 10.0 / baud / options.paceFactor; // start, 8 data bits, stop
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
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
    if (!options.flashIn.empty()) error = flash.Load(options.flashIn);
    LogFile log;
    if (error.empty() && !log.Open(options.log))
        error = "cannot open " + options.log + ": " + std::strerror(errno);
    Pty pty;
    if (error.empty() && !SetupSignals()) error = std::string("signals: ") + std::strerror(errno);
    if (error.empty()) OpenPty(pty, error);
    if (error.empty() && !options.link.empty()) MakeLink(options.link, pty.path, error);
    if (!error.empty()) {
        std::fprintf(stderr, "krv9-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", pty.path.c_str());
    std::fflush(stdout);

    Device device(options.faults, flash);
    Outbox outbox;
    long received = 0;
    bool hungUp = false;
    Clock::time_point masterBackoffUntil{};
    const auto hangUp = [&] {
        log.Line("HANGUP");
        outbox.Pump(pty.master, Clock::now(), Clock::duration::zero());
        outbox.Clear();
        CloseFd(pty.master);
        CloseFd(pty.slave);
        SaveFlash(flash, options.flashOut);
        hungUp = true;
    };
    if (options.hangupAfter == 0) hangUp();

    for (;;) {
        Clock::time_point now = Clock::now();
        Outbox::Wait wait;
        if (!hungUp) wait = outbox.Pump(pty.master, now, ByteTime(options, LineBaud(pty.slave)));

        pollfd fds[2] = {{gSignalPipe[0], POLLIN, 0}, {-1, 0, 0}};
        std::int64_t timeoutUs = wait.timeoutUs;
        if (!hungUp && now >= masterBackoffUntil) {
            fds[1] = {pty.master, static_cast<short>(POLLIN | (wait.writable ? POLLOUT : 0)), 0};
        } else if (!hungUp) {
            const std::int64_t backoff =
                std::chrono::ceil<std::chrono::microseconds>(masterBackoffUntil - now).count();
            timeoutUs = timeoutUs < 0 ? backoff : std::min(timeoutUs, backoff);
        }
        const timespec timeout{static_cast<time_t>(timeoutUs / 1'000'000),
                               static_cast<long>(timeoutUs % 1'000'000) * 1000};
        if (::ppoll(fds, 2, timeoutUs < 0 ? nullptr : &timeout, nullptr) < 0 && errno != EINTR) {
            std::fprintf(stderr, "krv9-sim: poll: %s\n", std::strerror(errno));
            break;
        }
        if (fds[0].revents & POLLIN) break; // SIGTERM or SIGINT
        if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;

        std::uint8_t buffer[4096];
        const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
        if (n <= 0) {
            // EIO: no slave descriptor open (ours keeps one, so this is unexpected);
            // look again in 10 ms rather than spin on a hung-up master.
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                masterBackoffUntil = Clock::now() + std::chrono::milliseconds(10);
            continue;
        }
        now = Clock::now();
        const unsigned baud = LineBaud(pty.slave);
        for (ssize_t i = 0; i < n; ++i) {
            const Step step = device.Feed(buffer[i], baud);
            if (step.echo) outbox.Push({buffer[i]}, Clock::duration::zero(), now);
            log.Line(step.log);
            if (!step.reply.empty()) {
                outbox.Push(step.reply, std::chrono::milliseconds(options.delayMs), now);
                if (options.lateBytes > 0)
                    outbox.Push(std::vector<std::uint8_t>(options.lateBytes, 0x55),
                                std::chrono::milliseconds(50), now);
            }
            if (step.saveFlash) SaveFlash(flash, options.flashOut);
            if (++received == options.hangupAfter) {
                hangUp();
                break;
            }
        }
    }

    SaveFlash(flash, options.flashOut);
    if (!options.link.empty()) ::unlink(options.link.c_str());
    CloseFd(pty.master);
    CloseFd(pty.slave);
    return 0;
}
