#pragma once
// PLACEHOLDER (to be replaced): the 20-byte frames of link modes 0 and 1.

#include "device/Link.h"
#include "image/MemoryImage.h"

namespace krv9 {

class ShortFrames {
public:
    ShortFrames(Link& link, const MemoryImage& image) : link_(link), image_(image) {}
    void BuildDataFrame(std::int16_t intCommMode, std::int32_t lngLine);
    void BuildEndFrame(std::int16_t intCommMode);
    void BuildEraseFrame(std::int16_t intCommMode, std::int16_t intEraseParam);
    void BuildOkFrame();
    void BuildNgFrame();
    std::int16_t CheckFrameEcho(std::int16_t intReplyPos) const;

private:
    Link& link_;
    const MemoryImage& image_;
};

} // namespace krv9
