#pragma once
// The 20-byte frames of the service links 0 and 1 (data line, ERASE, END, OK and NG
// answers) and the 25-byte flash-link variants of three of them. The builders only fill
// buffers; sending is the link's business.

#include "device/Link.h"
#include "image/MemoryImage.h"

#include <cstdint>
#include <stdexcept>

namespace krv9 {

// A short data frame addresses its line in two bytes (address bits 15..0), so only lines
// below 0x1000 can be named. Every line of the image lies above that; rather than cut
// the address and write the line somewhere else in the device, the frame is refused.
class FrameAddressError : public std::out_of_range {
public:
    explicit FrameAddressError(std::int32_t line);
};

// A flash-link ERASE frame carries its parameter in one byte.
class EraseParamError : public std::out_of_range {
public:
    explicit EraseParamError(std::int16_t param);
};

class ShortFrames {
public:
    ShortFrames(Link& link, const MemoryImage& image) : link_(link), image_(image) {}

    // Each builder writes only its own bytes; the rest of the buffer keeps what the last
    // frame left there, and the device sees those bytes too.

    // Link mode 2: the 25-byte "PG" frame of one line in bytLongFrame[0..24]; any other
    // mode: the short data frame in bytShortFrame[0..17]. Throws ImageRangeError for a
    // line outside the image and FrameAddressError when the short frame cannot address
    // the line. Nothing is written when it throws.
    void BuildDataFrame(std::int16_t intCommMode, std::int32_t lngLine);
    // Modes 0/1: 00 00 CR LF; mode 2: the 25-byte "ED" frame; other modes: nothing.
    void BuildEndFrame(std::int16_t intCommMode);
    // Modes 0/1: 01 01 CR LF (the parameter is not used); mode 2: the 25-byte "BE" frame
    // with the parameter in byte 4 (EraseParamError outside 0..255); other modes: nothing.
    void BuildEraseFrame(std::int16_t intCommMode, std::int16_t intEraseParam);
    // "OK" CR LF and "NG" CR LF: the answers to the device's copy of a data frame.
    void BuildOkFrame();
    void BuildNgFrame();

    // Compares bytShortFrame with the 20 bytes from intReplyPos of bytReceived: 1 equal,
    // 0 different, -1 when those 20 bytes are not there to compare (negative position,
    // short buffer, a position beyond the 16-bit range).
    std::int16_t CheckFrameEcho(std::int16_t intReplyPos) const;

private:
    // FF FE, two command letters, byte 4, zeros up to byte 23 and the checksum in byte 24.
    void BuildLongCommand(char first, char second, std::uint8_t param);
    void PutShortCommand(std::uint8_t first, std::uint8_t second);

    Link& link_;
    const MemoryImage& image_;
};

} // namespace krv9
