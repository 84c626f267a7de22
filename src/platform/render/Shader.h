#pragma once
// GLSL ES 3.00 programs from assets/shaders/<name>.vert and .frag ("/" in a shader name
// becomes "_": "echoLogin/KVLIT" is echoLogin_KVLIT.*). Each set of enabled keywords is its own
// variant, compiled on first use with the keywords as #defines.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Platform {

class ShaderProgram {
public:
    uint32_t id = 0;
    int Uniform(const char* name);

private:
    std::map<std::string, int> uniforms_;
};

class ShaderLibrary {
public:
    ~ShaderLibrary();
    // The shader names the app needs; false, with one log line naming the first missing file.
    static bool CheckFiles(const std::vector<std::string>& names);
    // Null (logged once per variant) when a file is missing or does not compile.
    ShaderProgram* Get(const std::string& name, const std::set<std::string>& keywords);
    // Only the keywords the shader knows count, so materials with extra ones share variants.
    static std::set<std::string> KnownKeywords(const std::string& name, const std::set<std::string>& keywords);

private:
    std::map<std::string, ShaderProgram> programs_;
    std::set<std::string> failed_;
};

}  // namespace Platform
