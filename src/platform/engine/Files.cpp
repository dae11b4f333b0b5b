/*
 * Reads whole files into strings and replaces files in one step. Both functions fill the caller's
 * `error` only on failure, with a message that starts with the path. The writer goes from a
 * temporary file through a flush to a rename, and that order keeps the old content in place until
 * the new is complete.
 */
#include "platform/engine/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace engine {

std::optional<std::string> ReadTextFile(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    // Opening a folder for reading can succeed on POSIX systems, so it is turned away first. With
    // `ec`, a missing path gives false instead of throwing, and the open below reports it.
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

bool WriteTextFileAtomically(const std::filesystem::path& file, const std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    auto fail = [&](const std::string& why) {
        error = file.string() + ": cannot be written: " + why;
        return false;
    };
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    // The process id keeps two processes off one temporary file: process 41 writes `a.json`
    // through `a.json.tmp-41`.
    const fs::path tmp = file.string() + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(std::strerror(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        // A call may take only part of the text: after 4096 of 10000 bytes, the next starts at
        // offset 4096 with 5904 left.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Copied first, since close and remove can change errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            fs::remove(tmp, ec);
            return fail(why);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string why = std::strerror(errno);
        fs::remove(tmp, ec);
        return fail(why);
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return fail(ec.message());
    }
    // The rename itself reaches the disk with the folder's entry.
    if (const int dir = ::open(file.has_parent_path() ? file.parent_path().c_str() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace engine
