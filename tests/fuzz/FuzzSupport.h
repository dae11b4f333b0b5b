#pragma once
// Shared by the fuzz targets: a quiet log (the loaders log every problem they refuse) and the input
// as text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine/Log.h"

namespace fuzz {

inline std::string Text(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (engine::Log::SetStderrEnabled(false), true);
    (void)quiet;
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A refusal must say why: an empty message for a refused input is a fault of its own.
inline void ExpectMessage(bool accepted, const std::string& error) {
    if (!accepted && error.empty()) __builtin_trap();
}

}  // namespace fuzz
