#pragma once
// The three 1032-byte frames of the flash link (link mode 2): the erase list "BE", the
// write of one 1 KB block "PG" and the link end "ED". Each builder writes every byte of
// the frame anew: header, command, parameters, 0xFF filler up to the checksum.

#include "frames/FrameRules.h"
#include "image/MemoryImage.h"

#include <cstdint>

namespace krv9 {

// True when any of the 64 lines of the block from `firstLine` holds data: only such a block
// goes out in a write frame.
bool BlockCarriesData(const MemoryImage& image, std::int32_t firstLine);

// "BE" with the erase list, and the top block behind it when `withTopBlock`.
void BuildEraseList(LongFrame& frame, bool withTopBlock);
// "ED" without parameters.
void BuildEndList(LongFrame& frame);
// "PG" with the block's address and the 64 lines from `firstLine` in address order, every
// line as it stands in the image whether it holds data or not. Throws ImageRangeError
// when the block does not lie inside the image.
void BuildBlockFrame(LongFrame& frame, const MemoryImage& image, std::int32_t firstLine);

} // namespace krv9
