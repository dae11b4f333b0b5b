#pragma once
// The command line of kovra-standin.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace standin {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    static constexpr int kDefaultIterations = 600000;  // OWASP's figure for PBKDF2-HMAC-SHA256
    static constexpr int kMinIterations = 1000;

    int port = -1;
    std::string database;
    std::optional<std::string> catalog;
    std::optional<std::string> geoip;
    int pbkdf2Iterations = kDefaultIterations;
    int threads = 16;
    int queue = 4096;
    int stopSeconds = 10;
    bool logRequests = false;
    bool catalogAppsOnly = false;
    bool help = false;
};

// Throws UsageError with a one-line message for unknown options, missing or bad values.
Options ParseOptions(const std::vector<std::string>& arguments);

const char* UsageText();

}  // namespace standin
