// PLACEHOLDER (to be replaced)
#include "service/ServiceLink.h"

namespace krv9 {

void ShortFrames::BuildDataFrame(std::int16_t, std::int32_t) {}
void ShortFrames::BuildEndFrame(std::int16_t) {}
void ShortFrames::BuildEraseFrame(std::int16_t, std::int16_t) {}
void ShortFrames::BuildOkFrame() {}
void ShortFrames::BuildNgFrame() {}
std::int16_t ShortFrames::CheckFrameEcho(std::int16_t) const { return -1; }
std::int16_t ServiceLink::SendCommandWord(const std::string&, std::int16_t, std::int16_t) { (void)image_; (void)link_; return 1; }
std::int16_t ServiceLink::WriteFlashImage(std::int16_t) { return 1; }

} // namespace krv9
