// Loads the input as a file. The first byte picks the name's ending (and so the parser):
// its value modulo 6 indexes kEndings, so a corpus input is 0x00 (".hex") or 0x03 (".mot")
// followed by the file. The load must end in one of its outcomes, never a crash. One that
// succeeds leaves an image whose cells all hold bytes, every line with a byte below 0xFF
// flagged (a flag may outlive its byte: a later record can store 0xFF over it); one that
// fails leaves the image as it was.
#include "ImageChecks.h"

#include "files/FileLoading.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A private directory for the input files, removed when the fuzzer exits.
struct WorkDirectory {
    std::string path = (std::filesystem::temp_directory_path() / "krv9-fuzz-XXXXXX").string();
    WorkDirectory() {
        if (!mkdtemp(path.data())) std::abort();
    }
    ~WorkDirectory() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

constexpr const char* kEndings[] = {".hex", ".HEX", ".Hex", ".mot", ".s19", ".hex.bak"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const WorkDirectory work;
    static krv9::MemoryImage image;
    const std::string path = work.path + "/input" + kEndings[data[0] % std::size(kEndings)];
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, file) != size - 1) std::abort();
    std::fclose(file);

    using krv9::fuzz::Require;
    const krv9::MemoryImage before = image;
    const krv9::LoadOutcome outcome = krv9::LoadFile(image, path);
    switch (outcome.kind) {
    case krv9::LoadOutcome::Kind::Loaded: {
        Require(outcome.Result() == 1, "a load that succeeds gives 1");
        const krv9::fuzz::ImageScan scan = krv9::fuzz::ScanImage(image);
        Require(scan.cellsAreBytes, "every cell holds a byte");
        Require(scan.dataLinesFlagged, "a line holding a byte below 0xFF is flagged");
        break;
    }
    case krv9::LoadOutcome::Kind::BadLine:
        Require(outcome.code != krv9::ParseCode::Accepted && outcome.lineNumber >= 1,
                "a bad line has a code and a number");
        Require(image.intParseError == outcome.code, "the bad line's code stays in the image");
        [[fallthrough]];
    case krv9::LoadOutcome::Kind::FileOpenError:
        Require(image.intImageData == before.intImageData &&
                    image.blnLinePresent == before.blnLinePresent,
                "a load that fails leaves the image as it was");
        break;
    }
    std::remove(path.c_str());
    return 0;
}
