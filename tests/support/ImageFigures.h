#pragma once
// The memory image as the tests see it: the built-in image, comparisons of whole images,
// and what a test expects of a Start run, derived from the image it runs with rather than
// written down (the 1 KB blocks that hold data, the lines flagged). Replacing the firmware
// file changes these figures and nothing else; the figures of the shipped table itself are
// pinned in one place (ShippedFirmware in FirmwareTest.cpp).

#include "firmware/FirmwareRecords.h"
#include "frames/LongFrames.h"
#include "image/MemoryImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace krv9::test {

// The first line of the last block below the top 4 KB: where the bar ends a normal run.
inline constexpr std::int32_t kLastNormalBlockLine = kLastNormalLine + 1 - kLinesPerBlock;

// The record table as start-up loads it: the three loaders in turn.
inline std::unique_ptr<FirmwareRecords> BuiltInRecords() {
    auto records = std::make_unique<FirmwareRecords>();
    records->LoadFirmwareRecords1();
    records->LoadFirmwareRecords2();
    records->LoadFirmwareRecords3();
    return records;
}

// The image that start-up must leave: the built-in lines parsed in order.
inline MemoryImage BuiltInImage() {
    const std::unique_ptr<FirmwareRecords> records = BuiltInRecords();
    MemoryImage image;
    for (std::int32_t i = 0; i < records->lngRecordLineCount; ++i)
        image.ParseMotLine(records->strRecordLines[static_cast<std::size_t>(i)]);
    return image;
}

// Every cell and every line flag the same; otherwise the first line that differs.
inline ::testing::AssertionResult SameImage(const MemoryImage& a, const MemoryImage& b) {
    for (std::int32_t line = kFirstLine; line <= kLastLine; ++line)
        if (a.intImageData[line] != b.intImageData[line] ||
            a.blnLinePresent[line] != b.blnLinePresent[line])
            return ::testing::AssertionFailure() << "line 0x" << std::hex << line << " differs";
    return ::testing::AssertionSuccess();
}

// True when every cell is 0xFF and no line is flagged.
inline bool IsCleared(const MemoryImage& image) {
    for (std::int32_t line = kFirstLine; line <= kLastLine; ++line) {
        if (image.blnLinePresent[line]) return false;
        for (std::int16_t cell : image.intImageData[line])
            if (cell != kErasedByte) return false;
    }
    return true;
}

// A block goes out when any of its 64 lines is flagged, whatever its bytes.
inline bool BlockHoldsData(const MemoryImage& image, std::int32_t firstLine) {
    for (std::int32_t line = firstLine; line < firstLine + kLinesPerBlock; ++line)
        if (image.blnLinePresent[line]) return true;
    return false;
}

// The first line of each block with data from the image's start up to `lastLine`, in the
// order the writer sends them.
inline std::vector<std::int32_t> BlocksWithData(const MemoryImage& image,
                                                std::int32_t lastLine = kLastNormalLine) {
    std::vector<std::int32_t> blocks;
    for (std::int32_t line = kFirstLine; line <= lastLine; line += kLinesPerBlock)
        if (BlockHoldsData(image, line)) blocks.push_back(line);
    return blocks;
}

inline int FlaggedLines(const MemoryImage& image, std::int32_t first = kFirstLine,
                        std::int32_t last = kLastLine) {
    int flagged = 0;
    for (std::int32_t line = first; line <= last; ++line)
        flagged += image.blnLinePresent[line] ? 1 : 0;
    return flagged;
}

} // namespace krv9::test
