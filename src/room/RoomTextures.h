#pragma once
// The room's surface finishes, packaged under assets/textures/room/ (made by
// tools/room_textures/make_room_textures.py): four texture sets and the texture of the walls'
// thickness pieces. Each texture covers one square metre; the builder gives room surfaces
// texture coordinates in metres.
//
// Textures are decoded once per process and shared. A missing or broken file gives no texture
// (the surface draws untextured) and one log line naming the file. Main thread.
#include <memory>
#include <string_view>

#include "platform/Texture.h"
#include "room/SubAreaBuilder.h"

namespace Velto::RoomTextures {

// "kitchen_wall", "kitchen_floor", "bathroom_wall", "bathroom_floor": the set's three maps
// <name>_albedo.png, <name>_gloss.png and <name>_reflection.png.
TextureSet LoadSet(std::string_view p_name);
// One texture by file stem ("contrecte").
std::shared_ptr<Platform::Texture> Load(std::string_view p_stem);
// Forgets what was decoded (tests that change the assets directory).
void ClearCache();

}  // namespace Velto::RoomTextures
