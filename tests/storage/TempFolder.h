#pragma once
// The storage tests' names for the shared temporary folder and file helpers.

#include "support/TempFolder.h"

namespace storage::test {
using testsupport::ReadBytes;
using testsupport::TempFolder;
using testsupport::WriteBytes;
}  // namespace storage::test
