#pragma once
// Runs the built app binary as a user would, and gives back its exit code and everything it
// printed (stderr folded into stdout).
#include <sys/wait.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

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

// A data folder for the runs of one test process, named after the process and removed with
// everything in it when the process ends (make it a function-local static).
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix)
        : path_(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {}
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace AppRun
