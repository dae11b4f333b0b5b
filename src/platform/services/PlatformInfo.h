#pragma once
// What the game runs on, for diagnostics screens and bug reports.

#include <string>

namespace services {

// The operating system's name, release and machine, e.g. "Linux 6.1.0-18-amd64 x86_64".
std::string PlatformVersion();

}  // namespace services
