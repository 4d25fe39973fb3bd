#include "device/QtSerialPort.h"

#include "device/LinkError.h"

#include <QByteArray>

#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>

namespace krv9 {

namespace {

// "57600,n,8,1" -> 57600. Only the three rates of the baud buttons are ever written.
qint32 BaudOf(const std::string& settings) {
    const std::string rate = settings.substr(0, settings.find(','));
    if (rate == "9600") return 9600;
    if (rate == "38400") return 38400;
    if (rate == "57600") return 57600;
    throw LinkError("unsupported line settings \"" + settings + "\"");
}

// A line that hung up (adapter unplugged, device gone, the far end closed) fails whatever
// call comes next with whatever errno that call left ("Inappropriate ioctl for device",
// "Input/output error"); the user is told what happened instead.
constexpr const char* kLineWentAway = "the line went away (device unplugged or hung up)";

// A write hands its bytes to the OS within this long, or the line is stuck.
constexpr int kWriteWaitMs = 1000;
// At 8 data bits, no parity and 1 stop bit every byte takes 10 bit times on the line.
constexpr long long kBitsPerByte = 10;
constexpr long long kDrainGraceMs = 1000;
constexpr long long kMsPerSecond = 1000;

// Waits until the driver has sent what it holds for the line, but no longer than the
// line needs for it plus a second: a device that stopped taking data must not hold the
// window. Only a driver that cannot tell its queue length is not waited for.
void DrainOutput(int fd, qint32 baud) {
    int queued = 0;
    if (fd < 0 || ::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
    const auto limit =
        std::chrono::milliseconds(kDrainGraceMs + kMsPerSecond * kBitsPerByte * queued / baud);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace

std::string ComPortPath(std::int16_t number) {
    if (number < kFirstComPort || number > kLastComPort) return {};
    const std::string variable = "KRV9_COM" + std::to_string(number);
    if (const char* path = std::getenv(variable.c_str()); path && *path) return path;
    return "/dev/ttyS" + std::to_string(number - 1);
}

QtSerialPort::QtSerialPort() = default;

QtSerialPort::~QtSerialPort() {
    if (port_.isOpen()) port_.close();
}

void QtSerialPort::Fail() const {
    // The link names the port and its path; the error carries the reason alone.
    if (LineWentAway()) throw LinkError(kLineWentAway);
    throw LinkError(port_.errorString().toStdString());
}

bool QtSerialPort::LineWentAway() const {
    if (port_.error() == QSerialPort::ResourceError) return true;
    // A hung-up terminal reports it on its descriptor whatever is asked (no events needed).
    const int fd = port_.isOpen() ? port_.handle() : -1;
    pollfd line{fd, 0, 0};
    return fd >= 0 && ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR)) != 0;
}

void QtSerialPort::ThrowIfFailed() const {
    if (port_.error() != QSerialPort::NoError) Fail();
}

void QtSerialPort::SetSettings(const std::string& settings) {
    BaudOf(settings); // refuse anything the line cannot take before keeping it
    // Every frame applies the rule again; an unchanged value leaves the open line alone.
    if (settings == settings_) return;
    settings_ = settings;
    if (port_.isOpen()) ApplyLine();
}

void QtSerialPort::ApplyLine() {
    if (!port_.setBaudRate(BaudOf(settings_)) || !port_.setDataBits(QSerialPort::Data8) ||
        !port_.setParity(QSerialPort::NoParity) || !port_.setStopBits(QSerialPort::OneStop) ||
        !port_.setFlowControl(QSerialPort::NoFlowControl))
        Fail();
}

void QtSerialPort::SetCommPort(std::int16_t number) {
    if (port_.isOpen()) throw LinkError("the port number cannot change while the port is open");
    commPort_ = number;
}

void QtSerialPort::SetPortOpen(bool open) {
    if (!open) {
        if (!port_.isOpen()) return;
        // Let the line finish sending before the port is released, so a close right
        // after a write loses nothing even if the driver resets the line on close.
        DrainOutput(port_.handle(), BaudOf(settings_));
        port_.close();
        return;
    }
    if (port_.isOpen()) return;
    const std::string path = ComPortPath(commPort_);
    if (path.empty()) throw LinkError("COM" + std::to_string(commPort_) + " names no port");
    port_.setPortName(QString::fromStdString(path));
    port_.clearError();
    if (!port_.open(QIODevice::ReadWrite)) Fail();
    try {
        ApplyLine();
    } catch (...) {
        port_.close();
        throw;
    }
    // Whatever the OS had gathered before we opened is not part of any exchange.
    port_.clear(QSerialPort::Input);
    port_.readAll();
}

void QtSerialPort::Output(std::span<const std::uint8_t> bytes) {
    if (!port_.isOpen()) throw LinkError("the port is not open");
    ThrowIfFailed();
    const qint64 written =
        port_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    if (written != static_cast<qint64>(bytes.size())) Fail();
    // Hand every byte to the OS before returning.
    while (port_.bytesToWrite() > 0) {
        if (!port_.waitForBytesWritten(kWriteWaitMs)) Fail();
    }
    ThrowIfFailed();
}

std::int16_t QtSerialPort::InBufferCount() {
    if (!port_.isOpen()) throw LinkError("the port is not open");
    ThrowIfFailed();
    const qint64 waiting = port_.bytesAvailable();
    return static_cast<std::int16_t>(std::min<qint64>(waiting, INT16_MAX));
}

std::vector<std::uint8_t> QtSerialPort::Input() {
    if (!port_.isOpen()) throw LinkError("the port is not open");
    ThrowIfFailed();
    const QByteArray bytes = port_.readAll();
    return {bytes.begin(), bytes.end()};
}

} // namespace krv9
