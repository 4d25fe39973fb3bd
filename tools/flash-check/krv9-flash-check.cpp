// krv9-flash-check: what a Start run of this build should leave in the device's flash.
// The run erases every block below the top 4 KB and writes each 1 KB block there that
// holds data, so below 0xFF000 the flash must equal the built-in image byte for byte:
// written blocks hold the image's bytes, and the rest stays erased (0xFF), which is what
// the image holds where the firmware has no data. The top 4 KB is not part of the run.
//   krv9-flash-check --blocks   prints how many 1 KB blocks below 0xFF000 hold data
//   krv9-flash-check FLASH      compares FLASH (the 256 KB 0xC0000..0xFFFFF that krv9-sim
//                               writes with --flash-out) with the image below 0xFF000;
//                               exit 0 when equal, 1 when not, 2 when FLASH cannot be read

#include "firmware/FirmwareRecords.h"
#include "frames/LongFrames.h"
#include "image/HexText.h"
#include "image/MemoryImage.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kEqual = 0;
constexpr int kDiffers = 1;
constexpr int kCannotRead = 2;

// Everything below this address is written by a normal run.
constexpr std::int32_t kRunEnd = (krv9::kLastNormalLine + 1) * 16;

// The image as start-up builds it: the record table's lines parsed in order.
std::unique_ptr<krv9::MemoryImage> BuiltInImage() {
    auto records = std::make_unique<krv9::FirmwareRecords>();
    records->LoadFirmwareRecords1();
    records->LoadFirmwareRecords2();
    records->LoadFirmwareRecords3();
    auto image = std::make_unique<krv9::MemoryImage>();
    for (std::int32_t i = 0; i < records->lngRecordLineCount; ++i)
        image->ParseMotLine(records->strRecordLines[static_cast<std::size_t>(i)]);
    return image;
}

// A block goes out when any of its lines holds data.
int BlocksWithData(const krv9::MemoryImage& image) {
    int blocks = 0;
    for (std::int32_t first = krv9::kFirstLine; first <= krv9::kLastNormalLine;
         first += krv9::kLinesPerBlock) {
        for (std::int32_t line = first; line < first + krv9::kLinesPerBlock; ++line) {
            if (image.blnLinePresent[line]) {
                ++blocks;
                break;
            }
        }
    }
    return blocks;
}

// The whole file, when it holds exactly the 256 KB of the flash; empty otherwise.
std::vector<std::uint8_t> ReadFlash(const std::string& path) {
    constexpr std::size_t kFlashSize = static_cast<std::size_t>(krv9::kLineCount) * 16;
    std::vector<std::uint8_t> flash(kFlashSize + 1); // one more, to see a longer file
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    const std::size_t got = std::fread(flash.data(), 1, flash.size(), file);
    std::fclose(file);
    if (got != kFlashSize) return {};
    flash.pop_back();
    return flash;
}

int CompareFlash(const krv9::MemoryImage& image, const std::string& path) {
    const std::vector<std::uint8_t> flash = ReadFlash(path);
    if (flash.empty()) {
        std::fprintf(stderr, "krv9-flash-check: %s is not a 256 KB flash file\n", path.c_str());
        return kCannotRead;
    }
    std::int32_t first = -1;
    int differing = 0;
    for (std::int32_t a = krv9::kFirstAddress; a < kRunEnd; ++a) {
        const std::uint8_t held = flash[static_cast<std::size_t>(a - krv9::kFirstAddress)];
        if (held == image.ByteAt(a)) continue;
        if (first < 0) first = a;
        ++differing;
    }
    const std::string range = krv9::UpperHex(krv9::kFirstAddress, 5) + ".." +
                              krv9::UpperHex(static_cast<std::uint32_t>(kRunEnd - 1), 5);
    if (first < 0) {
        std::printf("The flash equals the image at %s.\n", range.c_str());
        return kEqual;
    }
    const auto at = static_cast<std::size_t>(first - krv9::kFirstAddress);
    std::printf("The flash differs from the image at %s: %d bytes, the first at %s (%s where "
                "the image holds %s).\n",
                range.c_str(), differing,
                krv9::UpperHex(static_cast<std::uint32_t>(first), 5).c_str(),
                krv9::UpperHex(flash[at], 2).c_str(),
                krv9::UpperHex(static_cast<std::uint32_t>(image.ByteAt(first)), 2).c_str());
    return kDiffers;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: krv9-flash-check --blocks | FLASH\n", stderr);
        return kCannotRead;
    }
    const std::unique_ptr<krv9::MemoryImage> image = BuiltInImage();
    const std::string argument = argv[1];
    if (argument == "--blocks") {
        std::printf("%d\n", BlocksWithData(*image));
        return 0;
    }
    return CompareFlash(*image, argument);
}
