#pragma once
// The serial port as the device operations use it: six properties, and the device path
// behind the port number so that a failure can name it. Every property may throw LinkError.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace krv9 {

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // "9600,n,8,1", "38400,n,8,1" or "57600,n,8,1"; applies at opening and to what follows.
    virtual void SetSettings(const std::string& settings) = 0;
    virtual std::string Settings() const = 0;

    // Port number 1..16 of the COM menu; written only while the port is closed.
    virtual void SetCommPort(std::int16_t number) = 0;
    // The device path the port number stands for; empty when it names none (or for a
    // port that is no device file).
    virtual std::string DevicePath() const { return {}; }

    virtual bool PortOpen() const = 0;
    // True opens (with an empty receive buffer), false closes without losing written bytes.
    virtual void SetPortOpen(bool open) = 0;

    // Sends the bytes in order; they are with the OS when this returns.
    virtual void Output(std::span<const std::uint8_t> bytes) = 0;
    void Output(const std::string& text) {
        Output(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }

    // Bytes received and waiting; grows only while the event loop runs.
    virtual std::int16_t InBufferCount() = 0;
    // Every waiting byte, which leaves the receive buffer empty.
    virtual std::vector<std::uint8_t> Input() = 0;
};

} // namespace krv9
