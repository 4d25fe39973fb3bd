#pragma once
// PLACEHOLDER (to be replaced): the I/O pin port test "QX~P".

#include "device/Link.h"

#include <string>

namespace krv9 {

class PortTest {
public:
    explicit PortTest(Link& link) : link_(link) {}
    // Sends the port command for the pin field and the selected action; the framed
    // reply's code, or 8.
    std::int16_t SendPortCommand();
    // The text shown in Text2 for a result (UTF-8).
    static std::string ResultText(std::int16_t result);

private:
    Link& link_;
};

} // namespace krv9
