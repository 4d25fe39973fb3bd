#pragma once
// PLACEHOLDER (to be replaced): command words and the line writer of link modes 0 and 1.

#include "device/Link.h"
#include "image/MemoryImage.h"
#include "service/ShortFrames.h"

#include <string>

namespace krv9 {

class ServiceLink {
public:
    ServiceLink(Link& link, const MemoryImage& image) : link_(link), frames_(link, image), image_(image) {}
    std::int16_t SendCommandWord(const std::string& strCommand, std::int16_t intCommMode,
                                 std::int16_t intEraseParam);
    std::int16_t WriteFlashImage(std::int16_t intCommMode);
    ShortFrames& Frames() { return frames_; }

private:
    Link& link_;
    ShortFrames frames_;
    const MemoryImage& image_;
};

} // namespace krv9
