#pragma once
// Where the test programs find the simulated device and the port holder: the build
// compiles their paths in; KRV9_SIM / KRV9_HOLD_PORT in the environment override them.

#include <cstdlib>
#include <string>

// A program built without the paths finds the tools through the environment only.
#ifndef KRV9_SIM_PATH
#define KRV9_SIM_PATH nullptr
#endif
#ifndef KRV9_HOLD_PORT_PATH
#define KRV9_HOLD_PORT_PATH nullptr
#endif

namespace krv9::test {

inline std::string ToolPath(const char* variable, const char* built) {
    if (const char* path = std::getenv(variable); path && *path) return path;
    return built ? built : "";
}

inline std::string SimPath() {
    return ToolPath("KRV9_SIM", KRV9_SIM_PATH);
}

inline std::string HoldPortPath() {
    return ToolPath("KRV9_HOLD_PORT", KRV9_HOLD_PORT_PATH);
}

} // namespace krv9::test
