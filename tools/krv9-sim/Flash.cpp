/*
 * Keeps the flash image in bytes_, indexed by address minus kBase, and changes it only the two
 * ways the device can. EraseBlockAt looks up the erase block that holds an address in kBlocks and
 * fills it with 0xFF, while Program ANDs data into the image so bits can only clear. Load and Save
 * move the whole image from and to a file, each returning an error text that is empty on success.
 */
#include "Flash.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace krv9sim {

namespace {

// Both ends are inclusive, so EraseRange takes them as they stand.
struct Block {
    std::uint32_t first;
    std::uint32_t last;
};

// The device's erase blocks: three of 64 KB, one of 32 KB, three of 8 KB, two of 4 KB.
constexpr Block kBlocks[] = {
    {0xC0000, 0xCFFFF}, {0xD0000, 0xDFFFF}, {0xE0000, 0xEFFFF},
    {0xF0000, 0xF7FFF}, {0xF8000, 0xF9FFF}, {0xFA000, 0xFBFFF},
    {0xFC000, 0xFDFFF}, {0xFE000, 0xFEFFF}, {0xFF000, 0xFFFFF},
};

// Reads errno when called, so it must run before any other call that may change errno; Save builds
// its text before close and unlink for that reason.
std::string ErrnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

} // namespace

// Example: 0xFE800 lies in {0xFE000, 0xFEFFF}, so that whole 4 KB block becomes 0xFF. An address
// outside 0xC0000..0xFFFFF matches no block and returns false with nothing erased.
bool Flash::EraseBlockAt(std::uint32_t address) {
    for (const Block& block : kBlocks) {
        if (address >= block.first && address <= block.last) {
            EraseRange(block.first, block.last);
            return true;
        }
    }
    return false;
}

void Flash::EraseRange(std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t a = first; a <= last; ++a)
        bytes_[a - kBase] = 0xFF;
}

void Flash::Program(std::uint32_t address, std::span<const std::uint8_t> data) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint32_t a = address + static_cast<std::uint32_t>(i);
        // Because of the AND, a byte that was not erased first keeps its cleared bits: 0xF0
        // programmed over 0x0F gives 0x00.
        if (Contains(a)) bytes_[a - kBase] &= data[i];
    }
}

std::string Flash::Load(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return ErrnoText("cannot open", path);
    const std::size_t got = std::fread(bytes_.data(), 1, bytes_.size(), file);
    // Reading one byte more tells a longer file from an exact one; on either error bytes_ may
    // already hold part of the file.
    const bool longer = std::fgetc(file) != EOF;
    std::fclose(file);
    if (got != bytes_.size() || longer)
        return path + ": a flash file must be exactly " + std::to_string(kSize) + " bytes";
    return {};
}

// Written to a temporary file and renamed, so a reader never sees half a flash.
std::string Flash::Save(const std::string& path) const {
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return ErrnoText("cannot create", temporary);
    std::size_t done = 0;
    while (done < bytes_.size()) {
        const ssize_t n = ::write(fd, bytes_.data() + done, bytes_.size() - done);
        // A zero count is treated as a failure too, so the loop cannot spin forever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string error = ErrnoText("cannot write", temporary);
            ::close(fd);
            ::unlink(temporary.c_str());
            return error;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string error = ErrnoText("cannot rename to", path);
        ::unlink(temporary.c_str());
        return error;
    }
    return {};
}

} // namespace krv9sim
