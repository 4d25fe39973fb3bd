#pragma once
// The one line a failed device operation leaves on standard error: the program, the COM
// port and its path, the step, and why: the system's reason, or how often the step was
// tried and what the device last answered.
//   krv9-writer: COM1 (/dev/ttyUSB0): block C1400 refused 10 times (last answer "NG")

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krv9 {

// "krv9-writer: COM1 (/dev/ttyUSB0): <reason>"; with no COM item checked there is no path
// to name, and the port's own complaint would only say the same: the line says so instead.
std::string FailureLine(std::int16_t com, const std::string& path, const std::string& reason);

// A step at one address, five upper-case hex digits: "block C1400", "line C0010".
std::string StepAt(std::string_view step, std::int32_t line);

// The exchange that decided a failed step: its last try, or the try whose copy was wrong.
struct DecidingExchange {
    // What the exchange collected: the echo, then from `replyPos` the device's own bytes.
    const std::vector<std::uint8_t>& received;
    std::int16_t replyPos = 0;
    std::int32_t due = 0;  // the bytes the exchange awaited
    std::int32_t came = 0; // the bytes that came, collected or left waiting by a short stage
    // The reply decoded from a complete exchange; nullopt when the device's bytes were its
    // copy of a data frame, which differed from the frame.
    std::optional<std::int16_t> reply;
};

// Why a step failed once its tries were used up. Only a reply the device gave is "refused";
// bytes that form no known reply show in hex.
//   block C1400 refused 10 times (last answer "NG")
//   model check: no known reply (answer 0D 0A 30 31 0D 0A)
//   erase: nothing came within the reply window (3 tries)
//   block CC800: only 1032 of 1036 bytes came within the reply window (10 tries)
//   line C0010: the copy came back different 10 times (last copy 0C 00 ...)
std::string RefusalReason(std::string_view step, int tries, const DecidingExchange& last);

// A reply that ends a step's tries but is not the one that has the step done:
//   link entry answered "OK", not "CT"
//   model check answered "RE" (region error)
std::string NotDoneReason(std::string_view step, std::int16_t answered, std::int16_t done);

} // namespace krv9
