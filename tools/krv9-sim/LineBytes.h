// The bytes of the units the device receives: sizes, the long frame's fields and checksum,
// and the hexadecimal and text forms its log lines use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace krv9sim {

inline constexpr std::size_t kLongFrameSize = 1032;
inline constexpr std::size_t kShortFrameSize = 20;
inline constexpr std::size_t kPrefixSize = 3;    // "CL~" in front of every link-mode-1 frame
inline constexpr std::size_t kMaxTextSize = 256; // a text without CR ends here, unanswered
inline constexpr std::size_t kFillerSize = 16;   // behind the reply letters in link modes 0 and 1
inline constexpr std::uint32_t kEndOfList = 0xFFFFFFFF;

std::string Hex(unsigned value, int digits);

// Printable text goes into the log as it is; blanks and control bytes as \xHH.
std::string LogText(const std::string& text);

// True when `bytes` hold `lead` from index `at`.
bool Starts(const std::vector<std::uint8_t>& bytes, std::size_t at, std::string_view lead);

// The low byte of the sum of bytes 2..1030: the header FF FE and the checksum are left out.
std::uint8_t LongChecksum(const std::vector<std::uint8_t>& frame);

// The erase list: 32-bit big-endian addresses from byte 4, ended by FF FF FF FF.
std::vector<std::uint32_t> EraseList(const std::vector<std::uint8_t>& frame);

// The first byte of the 1 KB block that a PG frame programs.
std::uint32_t ProgramAddress(const std::vector<std::uint8_t>& frame);

} // namespace krv9sim
