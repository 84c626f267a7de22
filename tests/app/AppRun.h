#pragma once
// Runs the built app binary as a user would, and gives back its exit code and everything it
// printed (stderr folded into stdout).
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace AppRun {

struct Result {
    int exitCode = -1;
    std::string output;
};

// `env` is prepended to the command line ("TRALVO_PIN=1 "), `args` follow the binary.
inline Result Run(const std::string& args, const std::string& env = {}) {
    std::string cmd = env + " " + std::string(TRALVO_BINARY_DIR) + "/src/app/tralvo " + args + " 2>&1";
    Result r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace AppRun
