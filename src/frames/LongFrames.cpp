#include "frames/LongFrames.h"

#include <algorithm>
#include <tuple>

namespace krv9 {

namespace {

// The write frame's 1024 data bytes follow its three address bytes.
constexpr std::size_t kBlockDataStart = kFrameParamStart + kAddressSize;
static_assert(kBlockDataStart + kLinesPerBlock * std::tuple_size_v<MemoryImage::Line> ==
                  kLongFrameSize - 1,
              "a block's data reaches exactly up to the checksum");

// Header and command, then filler over every parameter byte; the checksum comes last.
// The write frame needs no filler: its address and data reach up to the checksum.
void StartListFrame(LongFrame& frame, FrameCommand command) {
    PutFrameHead(frame, command);
    std::fill(frame.begin() + kFrameParamStart, frame.end() - 1, kListFiller);
}

void PutEntry(LongFrame& frame, std::size_t at, std::uint32_t entry) {
    for (int shift = 24; shift >= 0; shift -= 8) // big-endian
        frame[at++] = static_cast<std::uint8_t>(entry >> shift);
}

} // namespace

bool BlockCarriesData(const MemoryImage& image, std::int32_t firstLine) {
    for (std::int32_t line = firstLine; line < firstLine + kLinesPerBlock; ++line)
        if (image.blnLinePresent[line]) return true;
    return false;
}

void BuildEraseList(LongFrame& frame, bool withTopBlock) {
    StartListFrame(frame, kEraseFrame.letters);
    std::size_t at = kFrameParamStart;
    for (std::uint32_t entry : kEraseList) {
        PutEntry(frame, at, entry);
        at += sizeof entry;
    }
    if (withTopBlock) PutEntry(frame, at, kTopBlockEntry);
    PutFrameChecksum(frame);
}

void BuildEndList(LongFrame& frame) {
    StartListFrame(frame, kEndFrame.letters);
    PutFrameChecksum(frame);
}

void BuildBlockFrame(LongFrame& frame, const MemoryImage& image, std::int32_t firstLine) {
    // Look the whole block up before anything is written.
    const std::int32_t lastLine = firstLine + kLinesPerBlock - 1;
    if (!LineTable<char>::Contains(firstLine)) throw ImageRangeError(firstLine);
    if (!LineTable<char>::Contains(lastLine)) throw ImageRangeError(lastLine);

    PutFrameHead(frame, kBlockFrame.letters);
    const AddressBytes address = SplitLineAddress(firstLine);
    frame[kFrameParamStart] = address.bits23to16;
    frame[kFrameParamStart + 1] = address.bits15to8;
    frame[kFrameParamStart + 2] = address.bits7to0;
    std::size_t at = kBlockDataStart; // 1024 bytes end right before the checksum
    for (std::int32_t line = firstLine; line <= lastLine; ++line)
        for (std::int16_t cell : image.intImageData[line])
            frame[at++] = static_cast<std::uint8_t>(cell);
    PutFrameChecksum(frame);
}

} // namespace krv9
