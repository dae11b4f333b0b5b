#pragma once
// Reading content and save-adjacent files.

#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// The whole file as bytes; nothing and `error` ("FILE: cannot be read") when it is missing or unreadable.
std::optional<std::string> ReadTextFile(const std::filesystem::path& file, std::string& error);

// Replaces `file` with `text` so that a reader (or a crash at any moment) finds either the old
// file or the whole new one: written beside it, flushed to disk, then renamed over it. Creates the
// folder when missing. False and `error` ("FILE: cannot be written: why") on failure, the old file
// left as it was.
bool WriteTextFileAtomically(const std::filesystem::path& file, const std::string& text, std::string& error);

}  // namespace engine
