#pragma once
// A window stand-in for the device operations: plain fields instead of widgets.

#include "device/Panel.h"

#include <array>
#include <string>
#include <vector>

namespace krv9::test {

struct FakePanel : Panel {
    int baudButton = 2; // optBPS(2), 57600, as at start-up
    int portOption = 3; // port(3), "read", as at start-up
    std::int16_t com = 1;
    std::string pinText;
    std::string statusText;
    std::vector<std::string> statusHistory;
    std::int32_t barValue = 0;
    std::vector<std::int32_t> barHistory;
    bool closeRequested = false;

    bool OptBpsSelected(int index) const override { return index == baudButton; }
    bool PortOptionSelected(int index) const override { return index == portOption; }
    std::int16_t GetCOM() const override { return com; }
    std::string PinNumberText() const override { return pinText; }
    void SetStatusText(const std::string& text) override {
        statusText = text;
        statusHistory.push_back(text);
    }
    void SetBarValue(std::int32_t value) override {
        barValue = value;
        barHistory.push_back(value);
    }
    bool CloseRequested() const override { return closeRequested; }
};

} // namespace krv9::test
