// libFuzzer target: any bytes as an image. A decoded texture must hold exactly width x height
// pixels within the size limit; a failure must leave it empty.
#include <cstddef>
#include <cstdint>
#include <span>

#include "loaders/ImageConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A smaller limit than the app's keeps every run within the fuzzer's memory budget.
    ImageConverter::SetMaxDimensions(2048, 2048);
    static Platform::Texture texture;  // reused, as the app's decode buffers are
    const std::string error = ImageConverter::DecodeInto(texture, std::span<const uint8_t>(data, size));
    if (error.empty()) {
        if (texture.GetWidth() <= 0 || texture.GetHeight() <= 0 || texture.GetWidth() > 2048 ||
            texture.GetHeight() > 2048 ||
            texture.GetPixels().size() != static_cast<size_t>(texture.GetWidth()) * texture.GetHeight()) {
            __builtin_trap();
        }
    } else if (texture.GetWidth() != 0 || !texture.GetPixels().empty()) {
        __builtin_trap();
    }
    return 0;
}
