#pragma once
// The built-in firmware as the text file it is built from, and the copies of it that a
// user's file could be: cut off in the middle of a data line, one digit changed, edited
// line by line. Built at test time from the built-in lines, so they follow the firmware.

#include "ImageFigures.h"

#include "image/MotRecord.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace krv9::test {

// The built-in firmware's lines: the text of the file it was built from.
inline std::vector<std::string> FirmwareLines() {
    const std::unique_ptr<FirmwareRecords> records = BuiltInRecords();
    return {records->strRecordLines.begin(),
            records->strRecordLines.begin() + records->lngRecordLineCount};
}

// The lines as a file, each ended by LF, every line passed through `edit` first.
inline std::string FileOf(std::vector<std::string> lines,
                          const std::function<void(std::string&)>& edit = {}) {
    std::string text;
    for (std::string& line : lines) {
        if (edit) edit(line);
        text += line + "\n";
    }
    return text;
}

// The firmware file and the line (counted from 1) that a fault was put into.
struct BrokenFirmware {
    std::string text;
    std::int32_t lineNumber = 0;
};

// Where a user's copy of the shipped firmware broke off: byte 311,111 of the file.
inline constexpr std::size_t kWhereTheCopyBrokeOff = 311111;

// The firmware's lines with one data line broken by `breakLine`: the data line that holds
// byte kWhereTheCopyBrokeOff of the file, or the first data line after it. With `cutAfter`
// the file ends with that line (a copy that broke off). Fails the test when the firmware
// has no data line there.
inline BrokenFirmware BreakDataLine(const std::function<void(std::string&)>& breakLine,
                                    bool cutAfter) {
    std::vector<std::string> lines = FirmwareLines();
    std::size_t index = 0;
    for (std::size_t passed = 0; index + 1 < lines.size(); ++index) {
        passed += lines[index].size() + 1;
        if (passed > kWhereTheCopyBrokeOff) break;
    }
    while (index < lines.size() && !IsMotDataType(MotRecordType(lines[index])))
        ++index;
    if (index == lines.size()) {
        ADD_FAILURE() << "the firmware holds no data line to break";
        return {};
    }
    breakLine(lines[index]);
    if (cutAfter) lines.resize(index + 1);
    return {FileOf(lines), static_cast<std::int32_t>(index + 1)};
}

// The firmware cut off in the middle of a data line.
inline BrokenFirmware CutFirmware() {
    return BreakDataLine([](std::string& line) { line.resize(line.size() / 2); }, true);
}

// The firmware with the first digit of one data line's first data byte changed.
inline BrokenFirmware FirmwareWithAChangedDigit() {
    return BreakDataLine(
        [](std::string& line) {
            // After "S", type and count: the address bytes, one more than the type digit.
            const auto addressBytes = static_cast<std::size_t>(MotRecordType(line) + 1);
            char& digit = line.at(4 + 2 * addressBytes);
            digit = digit == '0' ? '1' : '0';
        },
        false);
}

} // namespace krv9::test
