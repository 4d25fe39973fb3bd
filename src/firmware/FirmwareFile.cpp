/*
 * Checks firmware S-record lines one at a time and gathers those that keep the rules into a
 * FirmwareFile. Both readers pass each line to AddRecord, which checks its shape and record and
 * then keeps it. Data records are also parsed into the file's image and listed with their table
 * element, address and bytes. A line's number comes from how many lines are already kept, so lines
 * must be added in order. The first broken rule throws FirmwareFileError, and a file with no
 * record is refused.
 */
#include "firmware/FirmwareFile.h"

#include "image/MotRecord.h"

namespace krv9 {

namespace {

constexpr int kNoSuchType = 4; // S4 is no record type of the format

[[noreturn]] void Fail(std::size_t lineNumber, const std::string& why) {
    throw FirmwareFileError(lineNumber, why);
}

// Checks one record line and adds it to `file`; throws at the first rule it breaks.
void AddRecord(FirmwareFile& file, const std::string& line) {
    // With two lines kept, this line is number 3 and goes to table element 2.
    const std::size_t lineNumber = file.lines.size() + 1;
    if (lineNumber > kMaxFirmwareLines)
        Fail(lineNumber, "more than " + std::to_string(kMaxFirmwareLines) +
                             " lines: the record table holds " + std::to_string(kMaxFirmwareLines));
    if (line.empty()) Fail(lineNumber, "an empty line: only the last line may be empty");
    if (line.size() < 2 || line[0] != 'S' || line[1] < '0' || line[1] > '9')
        Fail(lineNumber, "not an S-record line: it does not begin with \"S\" and a type digit");
    if (MotRecordType(line) == kNoSuchType) Fail(lineNumber, "S4 is no S-record type");

    MotRecord record;
    switch (ReadMotRecord(line, record)) {
    case ParseCode::Accepted:
        break;
    case ParseCode::LengthMismatch:
        Fail(lineNumber, "the line ends before the bytes its count says follow");
    default:
        Fail(lineNumber, "the checksum does not hold, or a byte is not two hex digits");
    }
    // ReadMotRecord only checks that the line holds the bytes its count names, so extra characters
    // after the checksum are caught here.
    if (line.size() != MotRecordLength(record.count))
        Fail(lineNumber, "characters after the checksum: the count says the line ends there");

    if (IsMotDataType(record.type)) {
        // Parsed as start-up parses it, so the image's own range rule decides.
        try {
            file.image.ParseMotLine(line);
        } catch (const ImageRangeError&) {
            Fail(lineNumber, "record data lies outside 0xC0000..0xFFFFF");
        }
        // Taken before the push below, so element equals lineNumber - 1.
        file.dataRecords.push_back(
            {file.lines.size(), static_cast<std::uint32_t>(record.address), record.data});
    }
    file.lines.push_back(line);
}

void CheckNotEmpty(const FirmwareFile& file) {
    if (file.lines.empty()) throw FirmwareFileError(0, "the firmware file holds no record");
}

} // namespace

std::size_t FirmwareFile::DataBytes() const {
    std::size_t bytes = 0;
    for (const FirmwareDataRecord& record : dataRecords)
        bytes += record.data.size();
    return bytes;
}

FirmwareFile ReadFirmwareFile(std::istream& text) {
    FirmwareFile file;
    std::string line;
    bool emptyLineSeen = false;
    while (std::getline(text, line)) {
        // Dropping the CR lets CR LF files read like LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // An empty line is held back until another line arrives, and only then added, where
        // AddRecord refuses it. A single trailing empty line is therefore dropped.
        if (emptyLineSeen) AddRecord(file, ""); // the empty line was not the last
        emptyLineSeen = line.empty();
        if (!emptyLineSeen) AddRecord(file, line);
    }
    if (text.bad()) throw FirmwareFileError(0, "cannot read the firmware file");
    CheckNotEmpty(file);
    return file;
}

FirmwareFile ReadFirmwareLines(const std::vector<std::string>& lines) {
    FirmwareFile file;
    for (const std::string& line : lines)
        AddRecord(file, line);
    CheckNotEmpty(file);
    return file;
}

} // namespace krv9
