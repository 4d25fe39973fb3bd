/*
 * Sets up the pseudo-terminal that stands in for the serial line. OpenPty opens a non-blocking
 * master and keeps its own slave descriptor, set raw at 57600 baud. MakeLink gives the slave path
 * a fixed name. LineBaud reads back the output speed the writer later sets on that slave.
 */
#include "Pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace krv9sim {

namespace {

unsigned BaudOf(speed_t speed) {
    static const struct {
        speed_t code;
        unsigned baud;
    } kRates[] = {
        {B0, 0},           {B300, 300},       {B600, 600},       {B1200, 1200},     {B2400, 2400},
        {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
        {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    // Codes missing from the table, B0 among them, give 0, which the pacing in main treats as
    // having no line rate.
    for (const auto& rate : kRates)
        if (rate.code == speed) return rate.baud;
    return 0;
}

} // namespace

unsigned LineBaud(int slave) {
    termios tio{};
    // A closed slave (-1) also gives 0, so a hung-up session just stops pacing.
    if (slave < 0 || ::tcgetattr(slave, &tio) != 0) return 0;
    return BaudOf(::cfgetospeed(&tio));
}

bool OpenPty(Pty& pty, std::string& error) {
    pty.master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // grantpt and unlockpt must succeed before ptsname can name the slave and before it can be
    // opened.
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

bool MakeLink(const std::string& link, const std::string& target, std::string& error) {
    struct stat st {};
    // Only a missing path or an existing symlink gets past this check. A failing lstat, such as
    // ENOENT, goes on to create the link.
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = link + " exists and is not a symlink";
        return false;
    }
    // The link is built under a temporary name and then renamed over the old one, so readers
    // always see either the old or the new target. For example, with link "/tmp/krv9" and pid 4242
    // the temporary name is "/tmp/krv9.new4242".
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

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace krv9sim
