#pragma once
// Decodes PNG and JPEG bytes into RGBA8 textures (row 0 at the bottom, as textures expect).
//
// Bytes that are not a PNG or JPEG, are truncated or corrupt, or declare a size beyond the
// limit (SetMaxDimensions, 8192 x 8192 by default) give no texture and one log line; nothing is
// allocated for a size beyond the limit. Pixels are written straight into the texture's
// storage; DecodeInto reuses a texture's storage when it is large enough.
// Any thread (each thread keeps its own JPEG decoder); the limit is set from the main thread.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/Texture.h"

class ImageConverter {
public:
    // A texture named name + "_texture", without mip levels; nothing when bytes is absent (a
    // null data pointer), nothing and a log line when they do not decode.
    static std::shared_ptr<Platform::Texture> ParseTexture(std::string_view name, std::span<const uint8_t> bytes);

    // Decodes into the texture, which takes the image's size. Returns the error, empty on
    // success; on failure the texture is left 0 x 0.
    static std::string DecodeInto(Platform::Texture& texture, std::span<const uint8_t> bytes);

    static void SetMaxDimensions(int width, int height);
    static int GetMaxWidth();
    static int GetMaxHeight();
};
