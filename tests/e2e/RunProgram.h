#pragma once
// Runs a program of this build to its end and collects what it printed.

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct ProgramResult {
    int exitCode = -1;  // 128 + signal when it was killed
    std::string out;
    std::string err;
};

// Runs RAVIK_BINARY_DIR/<program> with `args` (no shell), with `env` added to the environment
// (an empty value removes the variable) and XDG_CONFIG_HOME in a temporary folder unless `env`
// names one. Kills it after `timeoutSeconds`. A non-empty `input` is what the program reads on
// standard input (a few kilobytes at most).
ProgramResult Run(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {}, int timeoutSeconds = 300,
                  const std::string& input = {});

// A fresh temporary folder for one test, removed at exit.
std::string TempFolder(const std::string& name);

}  // namespace e2e
