#pragma once
// The Start road as the device sees it, shared by the in-process Start tests and those
// against krv9-sim on a pseudo-terminal: the faults both run, and the checks of a whole
// run on the device's log and flash. What a run should carry is derived from the image.

#include "DeviceLog.h"
#include "ImageFigures.h"

#include "image/MemoryImage.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace krv9::test {

// The erase list of the flash link as the device logs it, with its checksum: eight blocks,
// and in hidden mode a ninth, the top 4 KB block.
inline const QString kEraseEntries = "0FEFFE,0FDFFE,0FBFFE,0F9FFE,0F7FFE,0EFFFE,0DFFFE,0CFFFE";
inline const QString kEraseLine = "LONG 57600 BE " + kEraseEntries + " AE ok BE";
inline const QString kHiddenEraseLine = "LONG 57600 BE " + kEraseEntries + ",0FFFFE BE ok BE";

// How many PG frames the device sees: `fixed` more than one per block with data when
// `perBlock`, else just `fixed`.
struct BlockFrames {
    bool perBlock = false;
    int fixed = 0;
    int Expected(std::size_t blocksWithData) const {
        return (perBlock ? static_cast<int>(blocksWithData) : 0) + fixed;
    }
};
inline constexpr BlockFrames kNoBlocks{false, 0};
inline constexpr BlockFrames kEveryBlock{true, 0};

// One fault of the device and how the Start road ends with it.
struct RoadFault {
    const char* name;
    QStringList faults; // krv9-sim options
    QString box;        // the one result box
    // The units the device received before the road stopped.
    int commands = 0; // model check, flash link
    int eraseFrames = 0;
    BlockFrames blockFrames;
    int endFrames = 0;
};

inline std::vector<RoadFault> RoadFaults() {
    QStringList everyTryOfBlock2;
    for (int n = 2; n <= 11; ++n) // the second block's ten tries
        everyTryOfBlock2 << "--reply" << QString("PG=NG@%1").arg(n);
    return {
        // name, faults, box, commands, BE, PG, ED frames
        {"silent device", {"--silent"}, "Error", 1, 0, kNoBlocks, 0},
        {"silent model check", {"--reply", "MODEL=NONE"}, "Error", 1, 0, kNoBlocks, 0},
        {"region error", {"--region-error"}, "Region error", 1, 0, kNoBlocks, 0},
        {"wrong model answer", {"--reply", "MODEL=NG"}, "Error", 1, 0, kNoBlocks, 0},
        {"OK instead of CT", {"--reply", "FLASH=OK"}, "Connect failed.", 2, 0, kNoBlocks, 0},
        {"OK instead of BE", {"--reply", "BE=OK"}, "Erase failed.", 2, 1, kNoBlocks, 0},
        {"NG to every erase", {"--reply", "BE=NG"}, "Erase failed.", 2, 3, kNoBlocks, 0},
        {"NG to every block", {"--reply", "PG=NG"}, "Write failed.", 2, 1, {false, 10}, 0},
        {"NG to every try of one block", everyTryOfBlock2, "Write failed.", 2, 1, {false, 11}, 0},
        {"OK instead of ED", {"--reply", "ED=OK"}, "Disconnect failed.", 2, 1, kEveryBlock, 1},
        {"NG to the first block once", {"--reply", "PG=NG@1"}, "Completed.", 2, 1, {true, 1}, 1},
        // The cut echo and its reply are thrown away before the block goes out again.
        {"short echo once", {"--short-echo", "PG@3"}, "Completed.", 2, 1, {true, 1}, 1},
    };
}

// The units the device logged match the row; `blocksWithData` of the image that ran.
inline void ExpectUnitsSeen(const RoadFault& row, const QStringList& log,
                            std::size_t blocksWithData) {
    if (row.box == "Error" || row.box == "Region error") {
        EXPECT_EQ(UnitsIn(log, "CMD").size(), 1) << "nothing after the model check";
    }
    EXPECT_EQ(UnitsIn(log, "CMD").size(), row.commands);
    EXPECT_EQ(UnitsIn(log, "LONG", "BE").size(), row.eraseFrames);
    EXPECT_EQ(UnitsIn(log, "LONG", "PG").size(), row.blockFrames.Expected(blocksWithData));
    EXPECT_EQ(UnitsIn(log, "LONG", "ED").size(), row.endFrames);
    EXPECT_EQ(UnitsIn(log, "SHORT").size(), 0);
}

// A whole run on the line: model check, flash link, the erase list, one accepted PG frame
// for each block with data in rising order (up to the top in hidden mode), the end frame.
inline void ExpectWholeRoadOnTheLine(const QStringList& log, const MemoryImage& image,
                                     bool hiddenMode = false) {
    const std::vector<std::int32_t> blocks =
        BlocksWithData(image, hiddenMode ? kLastLine : kLastNormalLine);
    ASSERT_EQ(log.size(), static_cast<qsizetype>(2 + 1 + blocks.size() + 1));
    EXPECT_EQ(log[0], "CMD 57600 QX~KR-V9E OK");
    EXPECT_EQ(log[1], "CMD 57600 QX~FLASH CT");
    EXPECT_EQ(log[2], hiddenMode ? kHiddenEraseLine : kEraseLine);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const QStringList f = log[static_cast<qsizetype>(3 + i)].split(' ');
        ASSERT_EQ(f.size(), 7);
        EXPECT_EQ(f[0] + f[1] + f[2], "LONG57600PG");
        EXPECT_EQ(f[3], QString::number(blocks[i] * 16, 16).toUpper());
        EXPECT_EQ(f[5] + f[6], "okPG");
    }
    EXPECT_EQ(log.last(), "LONG 57600 ED - 86 ok ED");
}

// Every block with data (up to `lastLine`) holds the image's bytes in the device's flash
// (0xC0000..0xFFFFF).
inline void ExpectFlashHoldsTheImage(const std::vector<std::uint8_t>& flash,
                                     const MemoryImage& image,
                                     std::int32_t lastLine = kLastNormalLine) {
    ASSERT_EQ(flash.size(), static_cast<std::size_t>(kLineCount * 16));
    for (const std::int32_t block : BlocksWithData(image, lastLine))
        for (std::int32_t a = block * 16; a < (block + kLinesPerBlock) * 16; ++a)
            ASSERT_EQ(flash[static_cast<std::size_t>(a - kFirstAddress)], image.ByteAt(a))
                << "at " << std::hex << a;
}

} // namespace krv9::test
