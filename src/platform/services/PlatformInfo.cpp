/*
 * Asks the kernel through uname for its name, release and machine, joined by spaces.
 */
#include "platform/services/PlatformInfo.h"

#include <sys/utsname.h>

namespace services {

std::string PlatformVersion() {
    utsname name{};
    if (uname(&name) != 0) return "unknown";
    return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

}  // namespace services
