/*
 * Loads the room's texture files by stem and keeps the outcome, so that later requests share one
 * texture. LoadSet derives three stems from a set name and passes each to Load, which looks in the
 * cache first, then reads and decodes the asset, and stores what came of it, null included.
 */
#include "room/RoomTextures.h"

#include <map>
#include <span>
#include <string>

#include "loaders/ImageConverter.h"
#include "platform/Log.h"
#include "platform/Storage.h"

namespace Velto::RoomTextures {

namespace {
// Also remembers misses, so that a missing file is reported once and not read again.
std::map<std::string, std::shared_ptr<Platform::Texture>, std::less<>>& Cache() {
    // The transparent std::less<> lets Load search with a string_view without making a string
    // first.
    static std::map<std::string, std::shared_ptr<Platform::Texture>, std::less<>> cache;
    return cache;
}
}  // namespace

std::shared_ptr<Platform::Texture> Load(std::string_view p_stem) {
    auto& cache = Cache();
    if (auto it = cache.find(p_stem); it != cache.end()) return it->second;
    const std::string path = "textures/room/" + std::string(p_stem) + ".png";
    std::shared_ptr<Platform::Texture> texture;
    if (std::optional<std::string> bytes = Platform::Storage::ReadAsset(path)) {
        // The span only borrows the bytes, which live until the end of this block.
        texture = ImageConverter::ParseTexture(
            p_stem, std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
        if (texture) {
            texture->SetName(std::string(p_stem));
            texture->SetMipmaps(true);  // tiles and planks alias badly at a distance without
        } else {
            Platform::Log::Warning("[RoomTextures.Load] " + path + " does not decode; the surface stays untextured");
        }
    } else {
        Platform::Log::Warning("[RoomTextures.Load] missing texture asset " + path +
                               "; the surface stays untextured");
    }
    cache.emplace(std::string(p_stem), texture);
    return texture;
}

TextureSet LoadSet(std::string_view p_name) {
    const std::string name(p_name);
    return TextureSet{Load(name + "_albedo"), Load(name + "_gloss"), Load(name + "_reflection")};
}

// Materials that hold a texture through a shared pointer keep it; the next Load reads the file
// again and makes a new one.
void ClearCache() { Cache().clear(); }

}  // namespace Velto::RoomTextures
