// Build-time generator: turns the firmware's S-record text into a C++ source of
// constant lines, so that the writer carries its firmware and reads no file for it.
// It refuses (and so fails the build) a file that breaks the firmware file's rules
// (FirmwareFile.h), naming the file and line. Scripts that check a run against the file
// read it through the same rules:
//   mot2cpp <firmware.mot> <output.cpp>           the generated source
//   mot2cpp --figures <firmware.mot>              what a Start run makes of the file
//   mot2cpp --compare-flash <firmware.mot> FLASH  whether FLASH (the 256 KB 0xC0000..0xFFFFF
//       that krv9-sim writes with --flash-out) holds what a Start run writes below 0xFF000:
//       exit 0 when it does, 1 when not (the first differing address is printed) or when
//       the firmware file breaks a rule, 2 when FLASH cannot be read
// Any other arguments print this usage and exit 2.

#include "firmware/FirmwareFile.h"
#include "frames/LongFrames.h"

#include "image/HexText.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace krv9 {
namespace {

constexpr int kDiffers = 1;
constexpr int kCannotRead = 2;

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

// A Start run erases every block below the top 4 KB and writes each 1 KB block there that
// holds data, so below 0xFF000 the flash must equal the image byte for byte: written
// blocks hold the image's bytes, and the rest stays erased (0xFF), which is what the
// image holds where the firmware has no data. The top 4 KB is not part of the run.
int CompareFlash(const MemoryImage& image, const std::string& flashPath) {
    constexpr std::size_t kFlashSize = static_cast<std::size_t>(kLineCount) * 16;
    constexpr std::int32_t kRunEnd = (kLastNormalLine + 1) * 16;
    std::ifstream in(flashPath, std::ios::binary);
    std::vector<char> flash;
    if (in) flash.assign(std::istreambuf_iterator<char>(in), {});
    if (flash.size() != kFlashSize) {
        std::cerr << "mot2cpp: " << flashPath << " is not a 256 KB flash file\n";
        return kCannotRead;
    }
    std::int32_t first = -1;
    int differing = 0;
    for (std::int32_t a = kFirstAddress; a < kRunEnd; ++a) {
        if (static_cast<std::uint8_t>(flash[static_cast<std::size_t>(a - kFirstAddress)]) ==
            image.ByteAt(a))
            continue;
        if (first < 0) first = a;
        ++differing;
    }
    const std::string range =
        AddressText(kFirstAddress) + ".." + AddressText(static_cast<std::uint32_t>(kRunEnd - 1));
    if (first < 0) {
        std::cout << "The flash equals the image at " << range << ".\n";
        return 0;
    }
    const auto held =
        static_cast<std::uint8_t>(flash[static_cast<std::size_t>(first - kFirstAddress)]);
    std::cout << "The flash differs from the image at " << range << ": " << differing
              << " bytes, the first at " << AddressText(static_cast<std::uint32_t>(first)) << " ("
              << ByteText(held) << " where the image holds "
              << ByteText(static_cast<std::uint32_t>(image.ByteAt(first))) << ").\n";
    return kDiffers;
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
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool figures = argc == 3 && mode == "--figures";
    const bool compare = argc == 4 && mode == "--compare-flash";
    // An option given with the wrong number of arguments is no firmware file to generate from.
    const bool generate = argc == 3 && !mode.starts_with("--");
    if (!(generate || figures || compare)) {
        std::cerr << "usage: mot2cpp <firmware.mot> <output.cpp>\n"
                  << "       mot2cpp --figures <firmware.mot>\n"
                  << "       mot2cpp --compare-flash <firmware.mot> <flash.bin>\n";
        return kCannotRead;
    }
    const std::string inPath = argv[figures || compare ? 2 : 1];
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
    if (compare) return CompareFlash(file.image, argv[3]);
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
