#pragma once
// The GPU driver keeps compiled shaders in a disk cache, by default in the user's home folder
// (~/.cache/mesa_shader_cache, ~/.nv). The app writes only below its data directory, so the
// cache is pointed there before the first GL or EGL call: Mesa reads MESA_SHADER_CACHE_DIR
// (MESA_GLSL_CACHE_DIR before Mesa 21), NVIDIA __GL_SHADER_DISK_CACHE_PATH, when the display
// is initialised. A cache the user has switched off stays off; a folder that cannot be made
// switches the cache off. Call once at start, before any GL context, on the main thread.
#include <string>

namespace Velto {

inline const std::string shaderCacheFolder = "/ShaderCache";

// Returns the folder the driver will use, or empty when the cache is off.
std::string PointShaderCacheInto(const std::string& dataDirectory);

}  // namespace Velto
