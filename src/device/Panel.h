#pragma once
// What the device operations read of the window, and the two things they write to it.
// The window implements it; tests use a plain struct.

#include <cstdint>
#include <string>

namespace krv9 {

// The items "COM1".."COM16" of the port menu, and the number GetCOM gives when none is checked.
inline constexpr std::int16_t kFirstComPort = 1;
inline constexpr std::int16_t kLastComPort = 16;
inline constexpr std::int16_t kNoComPort = 17;

// The baud buttons optBPS(0..2).
inline constexpr int kBaud9600Button = 0;
inline constexpr int kBaud38400Button = 1;
inline constexpr int kBaud57600Button = 2;

class Panel {
public:
    virtual ~Panel() = default;

    virtual bool OptBpsSelected(int index) const = 0;        // optBPS(0..2): 9600, 38400, 57600
    virtual bool PortOptionSelected(int index) const = 0;    // port(0..3) of the port test
    virtual std::int16_t GetCOM() const = 0;                 // 1..16, 17 when no port is checked
    virtual std::string PinNumberText() const = 0;           // txtPinNumber.Text, UTF-8
    virtual void SetStatusText(const std::string& text) = 0; // Text1.Text
    virtual void SetBarValue(std::int32_t value) = 0;        // bar.Value

    // True once the window has been asked to close: a running wait then ends
    // through its operation's error path, which closes the port.
    virtual bool CloseRequested() const { return false; }
};

} // namespace krv9
