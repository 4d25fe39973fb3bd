#pragma once
// The frames of the service links 0 and 1: the 20-byte data frame of one image line, the
// ERASE and END words, the OK and NG answers, the 23-byte "CL~" form in which link 1
// sends them, the comparison of the device's copy with the frame sent, and the 25-byte
// flash-link variants of the data, END and ERASE frames.
//
// Every builder writes only the bytes of its own layout; the rest of the buffer keeps
// what an earlier frame left there (and the device sees those bytes too).

#include "frames/FrameRules.h"
#include "image/MemoryImage.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace krv9 {

// A flash-link ERASE variant carries its parameter in one byte.
class EraseParamError : public std::out_of_range {
public:
    explicit EraseParamError(std::int16_t param);
};

// Bytes 0..3: the two command bytes, CR, LF.
void PutShortCommand(ShortFrame& frame, ShortCommand command);

// Bytes 0..17: address bits 15..8 and 7..0 of the line, then its 16 bytes. Throws
// FrameAddressError, writing nothing, for a line the frame cannot address.
void PutShortDataFrame(ShortFrame& frame, std::int32_t line, const MemoryImage::Line& cells);

// The 23 bytes link mode 1 sends: "CL~", then the 20-byte frame.
void BuildPrefixedFrame(PrefixedFrame& prefixed, const ShortFrame& frame);

// 1 when the 20 bytes of `received` from `replyPos` equal the frame, 0 when they differ,
// -1 when they are not there to compare (a negative position, a short buffer, a position
// whose last byte lies beyond the 16-bit range): a comparison that cannot be made is
// never reported as a mismatch.
std::int16_t CompareFrameEcho(const ShortFrame& frame, const std::vector<std::uint8_t>& received,
                              std::int16_t replyPos);

// The 25-byte flash-link variants, in bytes 0..24 of the long frame buffer (bytes 25..1031
// are not written). Data: FF FE "PG", 00, the line's three address bytes, its 16 bytes,
// checksum.
void PutDataVariant(LongFrame& frame, std::int32_t line, const MemoryImage::Line& cells);
// END: FF FE "ED", twenty 00, checksum.
void PutEndVariant(LongFrame& frame);
// ERASE: FF FE "BE", the parameter, nineteen 00, checksum. Throws EraseParamError, writing
// nothing, for a parameter outside 0..255.
void PutEraseVariant(LongFrame& frame, std::int16_t param);

} // namespace krv9
