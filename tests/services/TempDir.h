#pragma once
// The services tests' name for the shared temporary folder.

#include "support/TempFolder.h"

namespace servicestest {
using TempDir = testsupport::TempFolder;
}  // namespace servicestest
