#pragma once
// For tests that open the real window inside the test program.

#include <dlfcn.h>

#include <fstream>
#include <string>

namespace testsupport {

// EGL unloads Mesa's driver when a window closes, and the driver's few bytes of start-up leaks
// then come from an unknown module that the sanitizer's suppressions (scripts/lsan.supp) cannot
// name. Holding an extra reference keeps the driver mapped for the rest of the test program.
inline void PinGraphicsDriver() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos || line.find("_dri.so") == std::string::npos) continue;
        dlopen(line.substr(slash).c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
}

}  // namespace testsupport
