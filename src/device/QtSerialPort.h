#pragma once
// The real serial port, on Qt Serial Port.
//
// COM numbers map to device paths: COM<n> is the path in the environment variable
// KRV9_COM<n> when it is set (KRV9_COM1=/dev/ttyUSB0), otherwise /dev/ttyS<n-1>.

#include "device/Panel.h"
#include "device/SerialPort.h"

#include <QSerialPort>

namespace krv9 {

// Device path of COM port `number` (kFirstComPort..kLastComPort); empty for any other number.
std::string ComPortPath(std::int16_t number);

class QtSerialPort : public SerialPort {
public:
    QtSerialPort();
    ~QtSerialPort() override;

    void SetSettings(const std::string& settings) override;
    std::string Settings() const override { return settings_; }
    void SetCommPort(std::int16_t number) override;
    std::string DevicePath() const override { return ComPortPath(commPort_); }
    bool PortOpen() const override { return port_.isOpen(); }
    void SetPortOpen(bool open) override;
    using SerialPort::Output;
    void Output(std::span<const std::uint8_t> bytes) override;
    std::int16_t InBufferCount() override;
    std::vector<std::uint8_t> Input() override;

private:
    void ApplyLine();           // settings_ onto the open port
    void ThrowIfFailed() const; // an error the port reported since it opened
    // Throws LinkError with the reason for the port's last error: the system's words, or
    // that the line went away.
    [[noreturn]] void Fail() const;
    bool LineWentAway() const;

    QSerialPort port_;
    std::string settings_ = "9600,n,8,1";
    std::int16_t commPort_ = kFirstComPort;
};

} // namespace krv9
