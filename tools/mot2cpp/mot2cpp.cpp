// Build-time generator: turns the firmware's S-record text into a C++ source of
// constant lines, so that the writer carries its firmware and reads no file for it.
// It refuses (and so fails the build) a table that the writer could not hold:
// more than 9000 lines, a line that is not upper-case S-record text, or a data
// byte outside the flash range 0xC0000..0xFFFFF.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxLines = 9000;
constexpr long kFirstAddress = 0xC0000;
constexpr long kLastAddress = 0xFFFFF;

bool IsRecordText(const std::string& line) {
    if (line.size() < 4 || line[0] != 'S') return false;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const char c = line[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// Data bytes of S1/S2/S3 records must land inside the flash range.
bool DataInsideImage(const std::string& line) {
    const int type = line[1] - '0';
    if (type < 1 || type > 3) return true;
    const std::size_t addressDigits = 2 * (type + 1);
    if (line.size() < 4 + addressDigits) return false;
    const long count = std::stol(line.substr(2, 2), nullptr, 16);
    const long address = std::stol(line.substr(4, addressDigits), nullptr, 16);
    const long dataBytes = count - static_cast<long>(addressDigits / 2) - 1;
    if (dataBytes <= 0) return true;
    return address >= kFirstAddress && address + dataBytes - 1 <= kLastAddress;
}

int Fail(const std::string& path, std::size_t lineNo, const std::string& why) {
    std::cerr << path << ":" << lineNo << ": error: " << why << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mot2cpp <firmware.mot> <output.cpp>\n";
        return 2;
    }
    const std::string inPath = argv[1];
    std::ifstream in(inPath);
    if (!in) return Fail(inPath, 0, "cannot open the firmware file");

    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t lineNo = lines.size() + 1;
        if (lineNo > kMaxLines)
            return Fail(inPath, lineNo, "more than 9000 lines: the record table holds 9000");
        if (!IsRecordText(line))
            return Fail(inPath, lineNo, "not an S-record line in upper-case hexadecimal");
        if (!DataInsideImage(line))
            return Fail(inPath, lineNo, "record data lies outside 0xC0000..0xFFFFF");
        lines.push_back(line);
    }
    if (lines.empty()) return Fail(inPath, 0, "the firmware file holds no record");

    std::ofstream out(argv[2]);
    out << "// Generated from " << inPath.substr(inPath.find_last_of('/') + 1)
        << " at build time. Do not edit.\n"
        << "#include \"firmware/FirmwareData.h\"\n\n"
        << "namespace krv9::firmware_data {\n\n"
        << "const std::size_t kLineCount = " << lines.size() << ";\n\n"
        << "const char* const kLines[] = {\n";
    for (const std::string& l : lines)
        out << "    \"" << l << "\",\n";
    out << "};\n\n} // namespace krv9::firmware_data\n";
    out.close();
    if (!out) return Fail(argv[2], 0, "cannot write the generated source");
    return 0;
}
