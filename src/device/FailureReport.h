#pragma once
// The one line a failed device operation leaves on standard error: the program, the COM
// port and its path, the step, and why: the system's reason, or how often the step was
// tried and what the device last answered.
//   krv9-writer: COM1 (/dev/ttyUSB0): block C1400 refused 10 times (last answer "NG")

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace krv9 {

// "krv9-writer: COM1 (/dev/ttyUSB0): <reason>"; with no COM item checked there is no path
// to name, and the port's own complaint would only say the same: the line says so instead.
std::string FailureLine(std::int16_t com, const std::string& path, const std::string& reason);

// A step at one address, five upper-case hex digits: "block C1400", "line C0010".
std::string StepAt(std::string_view step, std::int32_t line);

// Why a step failed once its tries were used up, from its last exchange: `received` holds
// the echo and, from `replyPos`, the device's own bytes.
//   block C1400 refused 10 times (last answer "NG")
//   model check refused (answer 0D 0A 30 31)
//   erase: nothing came within the reply window (3 tries)
//   link end: only the echo came within the reply window (10 tries)
//   port test: only 5 bytes of the echo came within the reply window
// An answer shows as text when its characters (between line ends) are printable, else as
// hex bytes.
std::string RefusalReason(std::string_view step, int tries,
                          const std::vector<std::uint8_t>& received, std::int16_t replyPos);

} // namespace krv9
