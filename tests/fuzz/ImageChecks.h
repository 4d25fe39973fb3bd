#pragma once
// What the fuzz targets check in the memory image after an input: which cells now differ
// from a cleared image, whether every cell still holds a byte, and whether the line flags
// agree with the cells. The checker is left out of the coverage feedback, so the fuzzer
// steers by the parsers' branches alone, and out of the address checks: it reads only the
// two tables, whose bounds it checks itself, and it runs after every input.

#include "image/MemoryImage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace krv9::fuzz {

// Ends the run with the rule that did not hold, so the crash report says what broke.
inline void Require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "\nbroken rule: %s\n", rule);
    std::abort();
}

#define KRV9_NOT_COVERED __attribute__((no_sanitize("coverage", "address", "undefined")))

struct ImageScan {
    bool unchanged = true;          // every cell 0xFF and no line flagged
    std::int64_t firstChanged = -1; // the lowest address not holding 0xFF, if any
    std::int64_t lastChanged = -1;  // the highest one
    bool cellsAreBytes = true;      // every cell in 0..255
    bool dataLinesFlagged = true;   // every line holding a byte below 0xFF is flagged
    bool flagsOnlyOnData = true;    // every flagged line holds a byte below 0xFF

    // Bytes from the first changed address to the last, both included; 0 when unchanged.
    KRV9_NOT_COVERED std::int64_t Span() const {
        return firstChanged < 0 ? 0 : lastChanged - firstChanged + 1;
    }
};

// The image's cells and flags as two plain arrays, read at machine speed: the line tables
// keep their lines one after another. Aborts if they ever stop doing so.
KRV9_NOT_COVERED inline const std::int16_t* Cells(const MemoryImage& image) {
    const MemoryImage::Line* first = &image.intImageData[kFirstLine];
    if (&image.intImageData[kLastLine] != first + (kLineCount - 1)) std::abort();
    return first->data();
}
KRV9_NOT_COVERED inline const char* Flags(const MemoryImage& image) {
    const char* first = &image.blnLinePresent[kFirstLine];
    if (&image.blnLinePresent[kLastLine] != first + (kLineCount - 1)) std::abort();
    return first;
}

// True when `lines` lines from the given cells and flags are cleared: 0xFF, not flagged.
KRV9_NOT_COVERED inline bool LinesCleared(const std::int16_t* cells, const char* flags,
                                          std::int32_t lines) {
    int difference = 0;
    for (std::int32_t cell = 0; cell < lines * 16; ++cell)
        difference |= cells[cell] ^ kErasedByte;
    for (std::int32_t line = 0; line < lines; ++line)
        difference |= flags[line];
    return difference == 0;
}

// Scans the whole image, 64 lines at a time: most inputs change nothing or a few lines,
// and a group that is still cleared is passed over in one quick look.
KRV9_NOT_COVERED inline ImageScan ScanImage(const MemoryImage& image) {
    constexpr std::int32_t kGroupLines = 64;
    const std::int16_t* cells = Cells(image);
    const char* flags = Flags(image);
    ImageScan scan;
    for (std::int32_t group = 0; group < kLineCount; group += kGroupLines) {
        if (LinesCleared(cells + group * 16, flags + group, kGroupLines)) continue;
        scan.unchanged = false;
        for (std::int32_t line = group; line < group + kGroupLines; ++line) {
            bool data = false;
            for (int column = 0; column < 16; ++column) {
                const std::int16_t value = cells[line * 16 + column];
                if (value == kErasedByte) continue;
                if (value < 0 || value > kErasedByte) scan.cellsAreBytes = false;
                data = data || value < kErasedByte;
                const std::int64_t address = kFirstAddress + line * 16 + column;
                if (scan.firstChanged < 0) scan.firstChanged = address;
                scan.lastChanged = address;
            }
            if (data && !flags[line]) scan.dataLinesFlagged = false;
            if (flags[line] && !data) scan.flagsOnlyOnData = false;
        }
    }
    return scan;
}

// The rules every image obeys after one line parsed into a cleared image.
inline void RequireCellsAndFlags(const ImageScan& scan) {
    Require(scan.cellsAreBytes, "every cell holds a byte");
    Require(scan.dataLinesFlagged, "a line holding a byte below 0xFF is flagged");
    Require(scan.flagsOnlyOnData, "a flagged line holds a byte below 0xFF");
}

// Puts the image back to cleared after an input that changed it (a plain copy: the
// targets do not test clearing, and ClearMemoryImage under the fuzzer's instrumentation
// would take most of each run's time).
KRV9_NOT_COVERED inline void Restore(MemoryImage& image) {
    static const MemoryImage cleared;
    image.intImageData = cleared.intImageData;
    image.blnLinePresent = cleared.blnLinePresent;
}

} // namespace krv9::fuzz
