/*
 * Decides between a cache folder and no cache purely through environment variables, for both
 * drivers at once. The user's own off switches are read first, then the folder is made, and the
 * driver is given the path only once that has worked. The other paths go through SwitchOff and
 * return an empty string.
 */
#include "app/ShaderCache.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/Log.h"

namespace Velto {

namespace {

bool IsSetTrue(const char* name) {
    // Only these exact spellings count: "yes" is on, while "on" or "True" reads as not set.
    const char* v = std::getenv(name);
    if (!v) return false;
    const std::string_view s(v);
    return s == "1" || s == "true" || s == "TRUE" || s == "yes";
}

void SwitchOff() {
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    ::setenv("MESA_GLSL_CACHE_DISABLE", "true", 1);
    ::setenv("__GL_SHADER_DISK_CACHE", "0", 1);
}

}  // namespace

std::string PointShaderCacheInto(const std::string& dataDirectory) {
    const bool userSwitchedOff = IsSetTrue("MESA_SHADER_CACHE_DISABLE") || IsSetTrue("MESA_GLSL_CACHE_DISABLE") ||
                                 (std::getenv("__GL_SHADER_DISK_CACHE") && std::string_view(std::getenv("__GL_SHADER_DISK_CACHE")) == "0");
    if (userSwitchedOff || dataDirectory.empty()) {
        SwitchOff();
        return {};
    }
    const std::string dir = dataDirectory + shaderCacheFolder;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The error code decides, as create_directories also returns false for a folder that already
    // exists.
    if (ec) {
        Platform::Log::Warning("[ShaderCache] " + dir + " cannot be made (" + ec.message() +
                               "); the shader cache is off");
        SwitchOff();
        return {};
    }
    // Overwritten: a cache folder inherited from the environment would lie outside the data directory.
    ::setenv("MESA_SHADER_CACHE_DIR", dir.c_str(), 1);
    ::setenv("MESA_GLSL_CACHE_DIR", dir.c_str(), 1);
    ::setenv("__GL_SHADER_DISK_CACHE_PATH", dir.c_str(), 1);
    return dir;
}

}  // namespace Velto
