#pragma once
// A shader by name with named float, colour, vector and texture properties and shader
// keywords. Pure data: the renderer reads it when drawing, so it can be made and changed
// without a GL context. Property names are the shader's ("_EchoColor", "_Glossiness", ...).
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/Math.h"
#include "platform/Texture.h"

namespace Platform {

// The one shader the renderer draws scene meshes with: lit, specular and gloss maps, reflection
// cube, cut-through volume. Its files are assets/shaders/echoLogin_KVLIT.*.
inline constexpr const char* kRoomShaderName = "echoLogin/KVLIT";

class Material {
public:
    explicit Material(std::string shaderName = kRoomShaderName);
    static std::shared_ptr<Material> Create(std::string shaderName = kRoomShaderName);
    std::shared_ptr<Material> Clone() const { return std::make_shared<Material>(*this); }

    const std::string& ShaderName() const { return shader_; }
    void SetShaderName(std::string name) { shader_ = std::move(name); }
    std::string name;

    void SetFloat(const std::string& n, float v) { floats_[n] = v; }
    float GetFloat(const std::string& n) const;
    void SetColor(const std::string& n, Color c) { colors_[n] = c; }
    Color GetColor(const std::string& n) const;
    void SetVector(const std::string& n, Vector4 v) { vectors_[n] = v; }
    Vector4 GetVector(const std::string& n) const;
    void SetMatrix(const std::string& n, const Matrix4& m) { matrices_[n] = m; }
    Matrix4 GetMatrix(const std::string& n) const;
    void SetTexture(const std::string& n, std::shared_ptr<Texture> t) { textures_[n] = std::move(t); }
    std::shared_ptr<Texture> GetTexture(const std::string& n) const;
    // Main texture tiling and offset ("_MainTex" scale and offset).
    void SetTextureScale(const std::string& n, Vector2 s);
    Vector2 GetTextureScale(const std::string& n) const;
    void SetTextureOffset(const std::string& n, Vector2 o);
    Vector2 GetTextureOffset(const std::string& n) const;
    bool HasProperty(const std::string& n) const;

    void EnableKeyword(const std::string& k) { keywords_.insert(k); }
    void DisableKeyword(const std::string& k) { keywords_.erase(k); }
    bool IsKeywordEnabled(const std::string& k) const { return keywords_.count(k) != 0; }
    const std::set<std::string>& Keywords() const { return keywords_; }

    Color color() const { return GetColor("_EchoColor"); }
    void setColor(Color c) { SetColor("_EchoColor", c); }

    const std::map<std::string, float>& Floats() const { return floats_; }
    const std::map<std::string, Color>& Colors() const { return colors_; }
    const std::map<std::string, Vector4>& Vectors() const { return vectors_; }
    const std::map<std::string, Matrix4>& Matrices() const { return matrices_; }
    const std::map<std::string, std::shared_ptr<Texture>>& Textures() const { return textures_; }

private:
    std::string shader_;
    std::map<std::string, float> floats_;
    std::map<std::string, Color> colors_;
    std::map<std::string, Vector4> vectors_;
    std::map<std::string, Matrix4> matrices_;
    std::map<std::string, std::shared_ptr<Texture>> textures_;
    std::set<std::string> keywords_;
};

}  // namespace Platform
