#include "platform/engine/Files.h"

#include <fstream>
#include <sstream>

namespace engine {

std::optional<std::string> ReadTextFile(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        error = file.string() + ": cannot be read (it is a folder)";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    return text.str();
}

}  // namespace engine
