#pragma once
// A look at JSON text before it is parsed.

#include <cstddef>
#include <string_view>

namespace engine {

// Finds the first place where arrays or objects nest deeper than `limit`, counting brackets outside
// strings, without parsing (one pass, so a hostile text costs no more). Returns the offset of the
// bracket that goes too deep, or npos. Readers of outside JSON use it before parsing, since every
// walk of a parsed tree recurses.
std::size_t FindExcessNesting(std::string_view text, int limit);

}  // namespace engine
