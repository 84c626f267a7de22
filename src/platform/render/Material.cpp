/*
 * Stores a material's properties in one map per type, with defaults set at construction. Getters
 * look names up without inserting, so reading an unset property gives a fallback and leaves
 * HasProperty() unchanged. Tiling and offset share one vector under the texture's name plus "_ST",
 * scale in x and y, offset in z and w.
 */
#include "platform/render/Material.h"

namespace Platform {

Material::Material(std::string shaderName) : shader_(std::move(shaderName)) {
    // The room shader's defaults: white, slightly glossy, not metallic, culling back faces.
    colors_["_EchoColor"] = Color::White();
    floats_["_Glossiness"] = 0.3f;
    floats_["_Metallic"] = 0.0f;
    floats_["_SpecularHighlights"] = 1.0f;
    floats_["_GlossyReflections"] = 1.0f;
    floats_["_MyCullMode"] = 2.0f;
    floats_["_MainTexBlend"] = 0.0f;
    vectors_["_MainTex_ST"] = {1, 1, 0, 0};
}

std::shared_ptr<Material> Material::Create(std::string shaderName) {
    return std::make_shared<Material>(std::move(shaderName));
}

float Material::GetFloat(const std::string& n) const {
    auto it = floats_.find(n);
    return it == floats_.end() ? 0.0f : it->second;
}
Color Material::GetColor(const std::string& n) const {
    auto it = colors_.find(n);
    // An unset colour reads as black, unlike "_EchoColor", which the constructor sets to white.
    return it == colors_.end() ? Color::Black() : it->second;
}
Vector4 Material::GetVector(const std::string& n) const {
    auto it = vectors_.find(n);
    return it == vectors_.end() ? Vector4(0.0f) : it->second;
}
Matrix4 Material::GetMatrix(const std::string& n) const {
    auto it = matrices_.find(n);
    // The fallback is the identity, so an unset matrix transforms nothing.
    return it == matrices_.end() ? Matrix4(1.0f) : it->second;
}
std::shared_ptr<Texture> Material::GetTexture(const std::string& n) const {
    auto it = textures_.find(n);
    return it == textures_.end() ? nullptr : it->second;
}
void Material::SetTextureScale(const std::string& n, Vector2 s) {
    Vector4 st = GetVector(n + "_ST");
    // GetVector() gives zeros for a missing name, which would look like a real value; the count
    // tells the two apart and supplies scale 1, offset 0.
    if (!vectors_.count(n + "_ST")) st = {1, 1, 0, 0};
    // The offset is carried over: scale (2, 3) on {1, 1, 0.5, 0} gives {2, 3, 0.5, 0}.
    vectors_[n + "_ST"] = {s.x, s.y, st.z, st.w};
}
Vector2 Material::GetTextureScale(const std::string& n) const {
    auto it = vectors_.find(n + "_ST");
    return it == vectors_.end() ? Vector2(1, 1) : Vector2(it->second.x, it->second.y);
}
void Material::SetTextureOffset(const std::string& n, Vector2 o) {
    Vector4 st = vectors_.count(n + "_ST") ? vectors_[n + "_ST"] : Vector4(1, 1, 0, 0);
    vectors_[n + "_ST"] = {st.x, st.y, o.x, o.y};
}
Vector2 Material::GetTextureOffset(const std::string& n) const {
    auto it = vectors_.find(n + "_ST");
    return it == vectors_.end() ? Vector2(0, 0) : Vector2(it->second.z, it->second.w);
}
bool Material::HasProperty(const std::string& n) const {
    // Presence counts, not value: a texture slot set to null is still a property. Keywords are not
    // looked at.
    return floats_.count(n) || colors_.count(n) || vectors_.count(n) || matrices_.count(n) || textures_.count(n);
}

}  // namespace Platform
