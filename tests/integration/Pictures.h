#pragma once
// The pictures that the runs of the built app save and the backend stores, decoded for a look.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "loaders/ImageConverter.h"
#include "platform/Storage.h"

namespace Pictures {

// PNG or JPEG bytes decoded; none when they are not a picture.
inline std::shared_ptr<Platform::Texture> Decode(const std::string& name, const std::string& bytes) {
    return ImageConverter::ParseTexture(name, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// A picture file decoded; none when it is missing or not a picture.
inline std::shared_ptr<Platform::Texture> Read(const std::filesystem::path& file) {
    auto bytes = Platform::Storage::ReadFile(file.string());
    return bytes ? Decode(file.filename().string(), *bytes) : nullptr;
}

}  // namespace Pictures
