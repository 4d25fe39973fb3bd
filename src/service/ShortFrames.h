#pragma once
// The frame builders of the service links as the line writer and the command words call
// them: each fills the window's frame buffers (bytShortFrame, or the first 25 bytes of
// bytLongFrame in the flash link) by the layouts of frames/ShortFrameLayouts.h, and the
// device's copy is compared with bytShortFrame. Sending is the link's business.

#include "device/Link.h"
#include "frames/FrameBuffers.h"
#include "frames/ShortFrameLayouts.h"
#include "image/MemoryImage.h"

#include <cstdint>

namespace krv9 {

class ShortFrames {
public:
    // Builds into `frames`; compares the device's copy in the link's receive buffer.
    ShortFrames(const Link& link, FrameBuffers& frames, const MemoryImage& image)
        : link_(link), frames_(frames), image_(image) {}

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
    // 0 different, -1 when those 20 bytes are not there to compare.
    std::int16_t CheckFrameEcho(std::int16_t intReplyPos) const;

private:
    const Link& link_;
    FrameBuffers& frames_;
    const MemoryImage& image_;
};

} // namespace krv9
