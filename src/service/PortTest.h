#pragma once
// The port test: sets or reads one I/O pin of the device with the text command "QX~P"
// and turns the device's framed answer into the short text shown beside the GO button.

#include "device/Link.h"
#include "device/Panel.h"

#include <cstdint>
#include <string>

namespace krv9 {

class PortTest {
public:
    PortTest(Link& link, Panel& panel) : link_(link), panel_(panel) {}

    // Sends "QX~P", the pin field's text as it stands, the digit of the selected action
    // and CR, then waits for the 8-byte echo and the framed answer. Returns the framed
    // reply's code, or 8 for no, a short or a broken answer and any run-time failure.
    std::int16_t SendPortCommand();

    // The text shown in Text2 for a result of SendPortCommand (UTF-8).
    static std::string ResultText(std::int16_t result);

private:
    Link& link_;
    Panel& panel_;
};

} // namespace krv9
