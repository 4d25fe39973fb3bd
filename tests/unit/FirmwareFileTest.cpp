// The firmware file's rules, as the build's generator enforces them and the tests read the
// built-in firmware with: which files keep them, where a file that breaks one stops, and
// what a file that keeps them yields.

#include "ImageFigures.h"
#include "Records.h"

#include "firmware/FirmwareFile.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace krv9 {
namespace {

using test::S2Record;
using test::SRecord;

// Minus one, because 0 already marks a failure of the file as a whole and real line numbers start
// at 1.
constexpr int kKept = -1; // the file keeps every rule

// Joins `times` copies of `line`; a count of zero or less gives an empty string. Built from
// headers with their own line ends, 9000 copies reach the line limit and 9001 pass it.
std::string Repeat(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}

TEST(FirmwareFile, KeepsOrBreaksTheRules) {
    const std::string header = "S0030000FC\n";
    const std::string s2 = S2Record(0xC0000, {0x4D, 0x27, 0x87});
    std::string changed = s2;
    changed[11] = '0'; // 0x4D becomes 0x0D
    const struct {
        const char* name;
        std::string text;
        int badLine; // kKept, or the line it stops at (0: the file as a whole)
        // Left empty, `find("")` returns 0, so any message matches for cases that name no reason.
        const char* why = "";
    } cases[] = {
        {"S3 and S2 records in any order, an S7 end",
         header + SRecord(3, 0xE0000, {0x11}) + "\n" + s2 + "\nS70500000000FA\n", kKept},
        {"count records S5 and S6, an S9 end",
         header + s2 + "\nS5030001FB\nS604000001FA\nS9030000FC\n", kKept},
        {"lower-case hex digits", "S2060c0100abcd74\n", kKept},
        {"CR LF line ends and an empty last line", header + s2 + "\r\n\r\n", kKept},
        {"no line end after the last line", header + s2, kKept},
        {"a record reaching the image's last byte", SRecord(2, 0xFFFFF, {0x01}) + "\n", kKept},
        {"9000 lines and an empty last line", Repeat(header, 9000) + "\n", kKept},
        {"9001 lines", Repeat(header, 9001), 9001, "more than 9000 lines"},
        {"an empty file", "", 0, "holds no record"},
        {"only an empty line", "\n", 0, "holds no record"},
        {"an empty line before a record", header + "\n" + s2 + "\n", 2, "empty line"},
        {"two empty lines at the end", header + "\n\n", 2, "empty line"},
        {"a line of blanks", header + "  \n", 2, "not an S-record line"},
        {"a lower-case record mark", "s0030000FC\n", 1, "not an S-record line"},
        {"no type digit", "SX030000FC\n", 1, "not an S-record line"},
        {"an S4 record", "S4030000FC\n", 1, "S4"},
        {"a line cut short", header + s2.substr(0, s2.size() - 2) + "\n", 2, "ends before"},
        {"one data digit changed", header + changed + "\n", 2, "checksum"},
        {"a header whose checksum does not hold", "S0030000FD\n", 1, "checksum"},
        {"a character that is not hex", header + "S2060C0100ABCG74\n", 2, "checksum"},
        {"text after the checksum", header + s2 + " ;\n", 2, "after the checksum"},
        {"an S1 data record", header + SRecord(1, 0x1000, {0x01}) + "\n", 2, "outside"},
        {"data below the image", header + SRecord(2, 0xBFFFF, {0x01}) + "\n", 2, "outside"},
        {"data running past the image", SRecord(2, 0xFFFFF, {0x01, 0x02}) + "\n", 1, "outside"},
        {"an S3 address with its top byte set", SRecord(3, 0x100C0000, {0x01}) + "\n", 1,
         "outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream text(c.text);
        // Only `FirmwareFileError` is caught; any other exception leaves the test body, and gtest
        // counts that as a failure.
        try {
            ReadFirmwareFile(text);
            // Reached only when nothing was thrown, so a case expecting a bad line fails here.
            EXPECT_EQ(c.badLine, kKept) << "accepted";
        } catch (const FirmwareFileError& error) {
            // The cast lets the line number compare with `kKept` (-1) and 0 without a
            // signed/unsigned mismatch.
            EXPECT_EQ(static_cast<int>(error.lineNumber), c.badLine) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos) << error.what();
        }
    }
}

TEST(FirmwareFile, YieldsItsRecordsAndTheImageStartUpMakes) {
    const std::vector<std::string> lines = {
        "S0030000FC", SRecord(3, 0xE0010, {0x11, 0xFF}), S2Record(0xC0000, {0x01, 0x02}),
        "S2050c0001ffee", // lower case: a later record over an earlier byte
        "S804000000FB"};
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    std::istringstream in(text);
    // The CR LF ends are stripped, and `lines` keeps each record's text as written, lower case
    // included.
    const FirmwareFile file = ReadFirmwareFile(in);
    EXPECT_EQ(file.lines, lines) << "without their line ends";
    // Only the S3 and the two S2 records count; the S0 header at element 0 and the S8 end yield no
    // data record.
    ASSERT_EQ(file.dataRecords.size(), 3u);
    const struct {
        std::size_t element;
        std::uint32_t address;
        std::vector<std::uint8_t> data;
    } expected[] = {{1, 0xE0010, {0x11, 0xFF}}, {2, 0xC0000, {0x01, 0x02}}, {3, 0xC0001, {0xFF}}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(file.dataRecords[i].element, expected[i].element);
        EXPECT_EQ(file.dataRecords[i].address, expected[i].address);
        EXPECT_EQ(file.dataRecords[i].data, expected[i].data);
    }
    // The sum of record lengths, 2 + 2 + 1 = 5, although the byte at 0xC0001 is written twice and
    // only four cells differ.
    EXPECT_EQ(file.DataBytes(), 5u);

    // Start-up's parse order: a cleared image, then every line in turn.
    MemoryImage startUp;
    for (const std::string& line : lines)
        startUp.ParseMotLine(line);
    EXPECT_TRUE(test::SameImage(file.image, startUp));
    // The lower-case record comes later and overwrites the 0x02 at 0xC0001 with 0xFF.
    EXPECT_EQ(file.image.ByteAt(0xC0001), 0xFF);
    EXPECT_TRUE(file.image.blnLinePresent[0xC000]);
    // Reading the lines directly, without a stream, must give the same image.
    EXPECT_TRUE(test::SameImage(ReadFirmwareLines(lines).image, startUp));
}

} // namespace
} // namespace krv9
