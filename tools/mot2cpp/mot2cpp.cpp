// Build-time generator: turns the firmware's S-record text into a C++ source of
// constant lines, so that the writer carries its firmware and reads no file for it.
// It refuses (and so fails the build) a file that breaks the firmware file's rules
// (FirmwareFile.h), naming the file and line. With --figures it prints what a Start run
// makes of the file instead, for scripts that check a run against it.

#include "firmware/FirmwareFile.h"
#include "frames/LongFrames.h"

#include <fstream>
#include <iostream>
#include <string>

namespace krv9 {
namespace {

int Fail(const std::string& path, std::size_t lineNo, const std::string& why) {
    std::cerr << path << ":" << lineNo << ": error: " << why << "\n";
    return 1;
}

// The 1 KB blocks that a Start run writes, from the bottom of the image up to `lastLine`.
int BlocksToWrite(const MemoryImage& image, std::int32_t lastLine) {
    int blocks = 0;
    for (std::int32_t line = kFirstLine; line <= lastLine; line += kLinesPerBlock)
        blocks += BlockCarriesData(image, line) ? 1 : 0;
    return blocks;
}

int FlaggedLines(const MemoryImage& image) {
    int flagged = 0;
    for (std::int32_t line = kFirstLine; line <= kLastLine; ++line)
        flagged += image.blnLinePresent[line] ? 1 : 0;
    return flagged;
}

// One figure a line, name and value: the file's lines, data records and data bytes; the
// image's flagged lines; the blocks a Start run writes, and those it writes in hidden mode
// (which adds the top 4 KB).
void PrintFigures(const FirmwareFile& file) {
    std::cout << "lines " << file.lines.size() << "\n"
              << "data-records " << file.dataRecords.size() << "\n"
              << "data-bytes " << file.DataBytes() << "\n"
              << "flagged-lines " << FlaggedLines(file.image) << "\n"
              << "blocks " << BlocksToWrite(file.image, kLastNormalLine) << "\n"
              << "hidden-blocks " << BlocksToWrite(file.image, kLastLine) << "\n";
}

bool WriteSource(const FirmwareFile& file, const std::string& inPath, std::ofstream& out) {
    out << "// Generated from " << inPath.substr(inPath.find_last_of('/') + 1)
        << " at build time. Do not edit.\n"
        << "#include \"firmware/FirmwareData.h\"\n\n"
        << "namespace krv9::firmware_data {\n\n"
        << "const std::size_t kLineCount = " << file.lines.size() << ";\n\n"
        << "const char* const kLines[] = {\n";
    // The rules leave nothing in a line but "S" and hex digits, so it stands in quotes as is.
    for (const std::string& line : file.lines)
        out << "    \"" << line << "\",\n";
    out << "};\n\n} // namespace krv9::firmware_data\n";
    out.close();
    return static_cast<bool>(out);
}

int Run(int argc, char** argv) {
    const bool figures = argc == 3 && std::string(argv[1]) == "--figures";
    if (argc != 3) {
        std::cerr << "usage: mot2cpp <firmware.mot> <output.cpp>\n"
                  << "       mot2cpp --figures <firmware.mot>\n";
        return 2;
    }
    const std::string inPath = argv[figures ? 2 : 1];
    std::ifstream in(inPath);
    if (!in) return Fail(inPath, 0, "cannot open the firmware file");
    FirmwareFile file;
    try {
        file = ReadFirmwareFile(in);
    } catch (const FirmwareFileError& error) {
        return Fail(inPath, error.lineNumber, error.what());
    }
    if (figures) {
        PrintFigures(file);
        return 0;
    }
    std::ofstream out(argv[2]);
    if (!WriteSource(file, inPath, out))
        return Fail(argv[2], 0, "cannot write the generated source");
    return 0;
}

} // namespace
} // namespace krv9

int main(int argc, char** argv) {
    return krv9::Run(argc, argv);
}
