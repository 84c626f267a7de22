/*
 * Finds the data and assets folders and reads and writes whole files. Each folder is taken from
 * its setter, or else worked out from the environment on first request and then kept. Writing goes
 * through a temporary file that replaces the target only once its content is on disk.
 */
#include "platform/Storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/Log.h"

#ifndef TRALVO_DEFAULT_ASSETS_DIR
#define TRALVO_DEFAULT_ASSETS_DIR "assets"
#endif

namespace Platform::Storage {
namespace {
std::string g_dataDir;
std::string g_assetsDir;

// A variable that is set but empty counts as unset. With none of the three usable, the folder is
// relative to the working directory.
std::string DefaultDataDirectory() {
    if (const char* d = std::getenv("TRALVO_DATA_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/tralvo";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/tralvo";
    return ".tralvo";
}

// One write call may take only part of the content, so the loop advances by what was accepted: 10
// bytes with 4 taken leaves 6. A call interrupted by a signal is repeated.
bool WriteAll(int fd, std::string_view content) {
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

void SetDataDirectory(const std::string& path) { g_dataDir = path; }

std::string DataDirectory() {
    if (g_dataDir.empty()) g_dataDir = DefaultDataDirectory();
    // The error code overload keeps a failed creation from throwing; the path is returned either
    // way.
    std::error_code ec;
    std::filesystem::create_directories(g_dataDir, ec);
    return g_dataDir;
}

void SetAssetsDirectory(const std::string& path) { g_assetsDir = path; }

std::string AssetsDirectory() {
    if (g_assetsDir.empty()) {
        const char* a = std::getenv("TRALVO_ASSETS_DIR");
        g_assetsDir = (a && *a) ? a : TRALVO_DEFAULT_ASSETS_DIR;
    }
    return g_assetsDir;
}

// An empty file gives an empty string, not nullopt, so callers can tell it from a missing one.
std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(ss).str();
}

std::optional<std::string> ReadAsset(std::string_view relativePath) {
    return ReadFile(AssetsDirectory() + "/" + std::string(relativePath));
}

bool WriteFileAtomically(const std::string& path, std::string_view content) {
    namespace fs = std::filesystem;
    fs::path target(path);
    fs::path folder = target.parent_path();
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(folder, ec);
    static std::atomic<unsigned> counter{0};
    // The temporary file sits beside the target because rename cannot cross file systems. Process
    // id and counter keep concurrent writers from sharing a name.
    std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log::Error("Cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
    // Close comes first in the expression so that the descriptor is released even when writing
    // failed.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        Log::Error("Cannot write " + path + ": " + std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable; its result does not affect the return
    // value, as the new content is already in place.
    int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace Platform::Storage
