/*
 * Turns a shader name and a set of keywords into a linked GL program and keeps it for the next
 * request. Get() drops the keywords the shader does not know, builds a key from the rest and looks
 * it up among the built programs, then among the failed keys, before it reads, compiles and links.
 * A failed key is kept too, so a broken variant is not tried again by the same library. Building
 * programs and asking for uniform locations need a current GL context.
 */
#include "platform/render/Shader.h"

#include "platform/render/Material.h"

#include <GLES3/gl3.h>

#include <algorithm>

#include "platform/Log.h"
#include "platform/Storage.h"
#include "platform/render/GLContext.h"

namespace Platform {

namespace {
std::string FileStem(std::string name) {
    std::replace(name.begin(), name.end(), '/', '_');
    return "shaders/" + name;
}

// Returns 0 on failure, a name GL gives to no shader, so callers can test for it. On success the
// caller owns the shader object and has to delete it.
uint32_t Compile(GLenum type, const std::string& src, const std::string& what) {
    uint32_t s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Log::Error("Shader " + what + " does not compile: " + log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

int ShaderProgram::Uniform(const char* name) {
    auto it = uniforms_.find(name);
    if (it != uniforms_.end()) return it->second;
    int loc = glGetUniformLocation(id, name);
    // A name the program does not use is stored as -1, so it is looked up only once as well;
    // glUniform calls ignore location -1. The cached locations hold only for the current id.
    uniforms_[name] = loc;
    return loc;
}

ShaderLibrary::~ShaderLibrary() {
    // glDeleteProgram needs a current context; without one only the map is freed.
    if (!GLContext::HasCurrent()) return;
    for (auto& [k, p] : programs_) glDeleteProgram(p.id);
}

bool ShaderLibrary::CheckFiles(const std::vector<std::string>& names) {
    for (const std::string& n : names)
        for (const char* ext : {".vert", ".frag"}) {
            std::string rel = FileStem(n) + ext;
            if (!Storage::ReadAsset(rel)) {
                Log::Error("Shader file missing: " + Storage::AssetsDirectory() + "/" + rel);
                return false;
            }
        }
    return true;
}

std::set<std::string> ShaderLibrary::KnownKeywords(const std::string& name, const std::set<std::string>& keywords) {
    // The last four are the renderer's own: instanced draws, the two parts of a material with
    // see-through texels and the depth pass.
    static const std::set<std::string> kvlit = {"ECHO_MC_CULLER_ON", "ECHO_MC_SPEC_ON", "ECHO_MC_REFLECT_ON",
                                                "ECHO_INSTANCED", "ECHO_ALPHA_OPAQUE", "ECHO_ALPHA_SEE_THROUGH",
                                                "ECHO_DEPTH_ONLY"};
    // Any other shader has a single variant, whatever keywords its materials carry.
    if (name != kRoomShaderName) return {};
    std::set<std::string> out;
    for (const auto& k : keywords)
        if (kvlit.count(k)) out.insert(k);
    return out;
}

ShaderProgram* ShaderLibrary::Get(const std::string& name, const std::set<std::string>& keywords) {
    std::set<std::string> kw = KnownKeywords(name, keywords);
    std::string key = name;
    // The set is sorted, so the order in which keywords were enabled does not matter:
    // ECHO_MC_SPEC_ON and ECHO_INSTANCED give "name|ECHO_INSTANCED|ECHO_MC_SPEC_ON".
    for (const auto& k : kw) key += "|" + k;
    if (auto it = programs_.find(key); it != programs_.end()) return &it->second;
    if (failed_.count(key)) return nullptr;
    auto vs = Storage::ReadAsset(FileStem(name) + ".vert");
    auto fs = Storage::ReadAsset(FileStem(name) + ".frag");
    if (!vs || !fs) {
        Log::Error("Shader file missing: " + Storage::AssetsDirectory() + "/" + FileStem(name) + (vs ? ".frag" : ".vert"));
        failed_.insert(key);
        return nullptr;
    }
    // GLSL ES wants #version on the first line, so the header goes before the file's text and the
    // files must not bring their own.
    std::string header = "#version 300 es\n";
    for (const auto& k : kw) header += "#define " + k + " 1\n";
    uint32_t v = Compile(GL_VERTEX_SHADER, header + *vs, name + ".vert");
    uint32_t f = Compile(GL_FRAGMENT_SHADER, header + *fs, name + ".frag");
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        failed_.insert(key);
        return nullptr;
    }
    uint32_t prog = glCreateProgram();
    glAttachShader(prog, v);
    glAttachShader(prog, f);
    glLinkProgram(prog);
    // Only marks the shaders for deletion: GL frees them once the program they are attached to is
    // deleted.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(prog, sizeof log, nullptr, log);
        Log::Error("Shader " + name + " does not link: " + log);
        glDeleteProgram(prog);
        failed_.insert(key);
        return nullptr;
    }
    // Map nodes do not move on later inserts, so the returned pointer stays valid as long as the
    // library.
    ShaderProgram& p = programs_[key];
    p.id = prog;
    return &p;
}

}  // namespace Platform
