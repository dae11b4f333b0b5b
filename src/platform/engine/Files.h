#pragma once
// Reading content and save-adjacent files.

#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// The whole file as bytes; nothing and `error` ("FILE: cannot be read") when it is missing or unreadable.
std::optional<std::string> ReadTextFile(const std::filesystem::path& file, std::string& error);

}  // namespace engine
