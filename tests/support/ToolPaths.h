#pragma once
// Where the test programs find the simulated device and the port holder: the build
// compiles their paths in; KRV9_SIM / KRV9_HOLD_PORT in the environment override them.

#include <cstdlib>
#include <string>

namespace krv9::test {

inline std::string ToolPath(const char* variable, const char* built) {
    if (const char* path = std::getenv(variable); path && *path) return path;
    return built ? built : "";
}

inline std::string SimPath() {
#ifdef KRV9_SIM_PATH
    return ToolPath("KRV9_SIM", KRV9_SIM_PATH);
#else
    return ToolPath("KRV9_SIM", nullptr);
#endif
}

inline std::string HoldPortPath() {
#ifdef KRV9_HOLD_PORT_PATH
    return ToolPath("KRV9_HOLD_PORT", KRV9_HOLD_PORT_PATH);
#else
    return ToolPath("KRV9_HOLD_PORT", nullptr);
#endif
}

} // namespace krv9::test
