#pragma once
// The window's three frame buffers. Every frame is built into one of them and sent from
// there. They keep their bytes from one frame to the next: the short-frame builders write
// only their own bytes, and the device sees what the last frame left in the rest.

#include "frames/FrameRules.h"

namespace krv9 {

struct FrameBuffers {
    ShortFrame bytShortFrame{};       // the 20-byte frame of link modes 0 and 1
    PrefixedFrame bytPrefixedFrame{}; // "CL~" and the 20-byte frame, as link mode 1 sends it
    LongFrame bytLongFrame{};         // the flash-link frame; its 25-byte variants at the start
};

} // namespace krv9
