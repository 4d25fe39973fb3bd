// PLACEHOLDER (to be replaced)
#include "service/PortTest.h"

namespace krv9 {

std::int16_t PortTest::SendPortCommand() { (void)link_; return 8; }
std::string PortTest::ResultText(std::int16_t) { return "???"; }

} // namespace krv9
