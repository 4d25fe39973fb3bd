#pragma once
// Link entry, the model and region check, and the three flash operations of the flash
// link (link mode 2): block erase, 1 KB block write and link end. Each operation owns
// the port for its own duration and returns a result code; none shows a message.

#include "device/Link.h"
#include "device/Panel.h"
#include "frames/FrameBuffers.h"
#include "image/MemoryImage.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace krv9 {

class FlashLink {
public:
    // Builds its frames into frames.bytLongFrame, from which `link` sends them.
    FlashLink(Link& link, Panel& panel, FrameBuffers& frames, const MemoryImage& image);

    // Sends the entry command of the link mode; 0 ("OK") or 3 ("CT") passed on, else 8.
    std::int16_t ConnectDevice(std::int16_t intCommMode);
    // Asks for the right model and region; 0 "OK", 13 "RE" (region error), else 8.
    std::int16_t CheckDeviceModel();

    // 0 or 4 ("BE") accepted, 1 after 3 tries, -1 on a run-time error.
    std::int16_t EraseFlashBlocks();
    // 0 when every block holding data was accepted, 1 after 10 tries on one block, -1.
    std::int16_t WriteFlashBlocks();
    // 0 or 2 ("ED") accepted, 1 after 10 tries, -1.
    std::int16_t EndFlashSession();

private:
    // The text command's step: sends it once and decodes what stands behind its echo; the
    // code when the command accepts it, else kInlineError, said on the failure sink.
    std::int16_t SendTextCommand(const TextCommand& command, Link::ReplyDecoder decode);
    // The step `step`: sends bytLongFrame up to the command's tries until the reply is one
    // it accepts, which it returns; kRetriesUsedUp when none came, said on the failure
    // sink. `rebuild`, when given, fills the frame afresh before every try; otherwise the
    // same bytes go out again.
    std::int16_t SendLongFrame(const LongFrameCommand& command, std::string step,
                               const std::function<void()>& rebuild = {});

    Link& link_;
    Panel& panel_;
    FrameBuffers& frames_;
    const MemoryImage& image_;
};

} // namespace krv9
