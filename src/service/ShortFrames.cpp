/*
 * Builds the service links' frames by link mode: modes 0 and 1 write into bytShortFrame, mode 2
 * writes 25-byte variants into bytLongFrame. The OK and NG answers always go into bytShortFrame.
 * CheckFrameEcho compares that buffer with the link's receive buffer, so it must follow the
 * exchange whose copy it checks.
 */
#include "service/ShortFrames.h"

namespace krv9 {

namespace {

// True for modes 0 and 1 only. In the END and ERASE builders, any mode other than these and 2
// writes nothing.
bool IsServiceLink(std::int16_t intCommMode) {
    return intCommMode == kLinkMode0 || intCommMode == kLinkMode1;
}

} // namespace

void ShortFrames::BuildDataFrame(std::int16_t intCommMode, std::int32_t lngLine) {
    const MemoryImage::Line& cells = image_.intImageData[lngLine]; // throws outside the image
    // Every mode but the flash link builds the short frame, unknown ones included.
    if (intCommMode == kLinkMode2)
        PutDataVariant(frames_.bytLongFrame, lngLine, cells);
    else
        PutShortDataFrame(frames_.bytShortFrame, lngLine, cells);
}

void ShortFrames::BuildEndFrame(std::int16_t intCommMode) {
    if (IsServiceLink(intCommMode))
        PutShortCommand(frames_.bytShortFrame, kEndWord);
    else if (intCommMode == kLinkMode2)
        PutEndVariant(frames_.bytLongFrame);
}

void ShortFrames::BuildEraseFrame(std::int16_t intCommMode, std::int16_t intEraseParam) {
    if (IsServiceLink(intCommMode))
        PutShortCommand(frames_.bytShortFrame, kEraseWord);
    else if (intCommMode == kLinkMode2)
        PutEraseVariant(frames_.bytLongFrame, intEraseParam);
}

// Takes no link mode, so it writes the short buffer even in mode 2.
void ShortFrames::BuildOkFrame() {
    PutShortCommand(frames_.bytShortFrame, kOkAnswer);
}

void ShortFrames::BuildNgFrame() {
    PutShortCommand(frames_.bytShortFrame, kNgAnswer);
}

std::int16_t ShortFrames::CheckFrameEcho(std::int16_t intReplyPos) const {
    // Reads whatever the last transfer left in bytReceived.
    return CompareFrameEcho(frames_.bytShortFrame, link_.bytReceived, intReplyPos);
}

} // namespace krv9
