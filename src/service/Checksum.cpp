// PLACEHOLDER (to be replaced)
#include "service/Checksum.h"

namespace krv9 {

void DumpLines::BuildDumpLine(std::int32_t) {}

} // namespace krv9
