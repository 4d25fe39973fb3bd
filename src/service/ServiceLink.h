#pragma once
// The two device operations of the service links 0 and 1: the command words ERASE and
// END, and the line writer. The line writer's 20-byte data frame has room for address
// bits 15..0 only, while every image line lies at 0xC0000 or above: it sends no line at
// all and fails at the first line that holds data (an image without data passes, with
// nothing sent). CanFrameImage lets a full sequence see that before it erases the device.
// The exchange of one line (data frame, the device's copy, OK or NG frame) is kept as the
// device expects it, for a frame that can address its line.

#include "device/Link.h"
#include "device/Panel.h"
#include "image/MemoryImage.h"
#include "service/ShortFrames.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace krv9 {

class ServiceLink {
public:
    // Talks to the device through `link`, builds its frames into `frames` and shows its
    // progress on `panel`.
    ServiceLink(Link& link, Panel& panel, FrameBuffers& frames, const MemoryImage& image)
        : link_(link), panel_(panel), frames_(link, frames, image), image_(image) {}

    // Sends "ERASE" or "END" (exact, case-sensitive) as a frame, up to 10 times, until
    // the device replies "OK" (0), "ED" (2) or "BE" (4). Any other word: 1, nothing sent.
    // 1 after 10 tries without one of those replies, -1 on a run-time error.
    std::int16_t SendCommandWord(std::string_view strCommand, std::int16_t intCommMode,
                                 std::int16_t intEraseParam);

    // Steps through the lines from kFirstLine to kLastNormalLine, showing each line's
    // address in the status text, and would write every flagged line. No image line can be
    // addressed by the short data frame, so the first flagged line ends the write with -1
    // before anything is sent; 0 when no line is flagged. (1 after 10 failed tries on one
    // line, -1 on any other run-time error.)
    std::int16_t WriteFlashImage(std::int16_t intCommMode);

    // True when the short data frame can address every flagged line that WriteFlashImage
    // would send, by the same check its frame builder makes; else the first line that it
    // cannot is said on the failure sink. A full sequence asks first, so that it never
    // erases a device it cannot write.
    bool CanFrameImage();

    // One line's exchange on an open port: buildFrame fills bytShortFrame with the data
    // frame (again before every try), the device returns its copy, which must equal the
    // frame; an OK frame answered "OK" ends the line (0), anything else costs a try after
    // an NG frame or a failed OK exchange. 1 after 10 tries. Throws on run-time errors.
    std::int16_t WriteLineFrame(std::int16_t intCommMode, const std::function<void()>& buildFrame);

private:
    // Has the link send the short frame of link mode 0 or 1; every other mode has no frame
    // that the link can send and ends the operation with a run-time error before anything
    // goes out.
    std::int16_t SendServiceFrame(std::int16_t intCommMode);
    // Throws the run-time error of SendServiceFrame for a mode without a short frame.
    static void RequireShortFrameMode(std::int16_t intCommMode);

    Link& link_;
    Panel& panel_;
    ShortFrames frames_;
    const MemoryImage& image_;
};

} // namespace krv9
