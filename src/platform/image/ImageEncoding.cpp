/*
 * Compresses raw pixels into a byte vector, through libspng for PNG and TurboJPEG for JPEG. Both
 * encoders share one argument check, and both return an empty vector on failure. The library
 * allocates the encoded buffer, which is copied out and then released along with the encoder.
 */
#include "platform/image/ImageEncoding.h"

#include <spng.h>
#include <turbojpeg.h>

#include <cstdlib>

namespace Platform::ImageEncoding {
namespace {
bool Valid(int width, int height, int channels, const uint8_t* pixels) {
    return pixels && width > 0 && height > 0 && (channels == 3 || channels == 4) && width <= 65535 &&
           height <= 65535;
}
}  // namespace

std::vector<uint8_t> EncodePng(int width, int height, int channels, const uint8_t* pixels) {
    std::vector<uint8_t> out;
    if (!Valid(width, height, channels, pixels)) return out;
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx) return out;
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(width);
    ihdr.height = static_cast<uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = channels == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    // Widened before multiplying: 65535 x 65535 x 4 is 17,179,344,900, far beyond a 32-bit int.
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
    // SPNG_FMT_PNG takes the pixels in the layout the header above describes; the finalize flag
    // writes the closing chunk.
    if (spng_encode_image(ctx, pixels, bytes, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        size_t len = 0;
        int error = 0;
        void* buffer = spng_get_png_buffer(ctx, &len, &error);
        if (buffer && error == 0) out.assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + len);
        // The caller owns the buffer from spng_get_png_buffer; freeing null does nothing.
        std::free(buffer);
    }
    spng_ctx_free(ctx);
    return out;
}

std::vector<uint8_t> EncodeJpeg(int width, int height, int channels, const uint8_t* pixels, int quality) {
    std::vector<uint8_t> out;
    if (!Valid(width, height, channels, pixels) || quality < 1 || quality > 100) return out;
    tjhandle handle = tjInitCompress();
    if (!handle) return out;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    int format = channels == 4 ? TJPF_RGBA : TJPF_RGB;
    int sampling = quality >= 95 ? TJSAMP_444 : TJSAMP_420;
    // Pitch 0 means tightly packed rows. The null buffer makes TurboJPEG allocate one, hence
    // tjFree below. JPEG has no alpha, so the fourth channel is dropped.
    if (tjCompress2(handle, pixels, width, 0, height, format, &buffer, &size, sampling, quality, 0) == 0)
        out.assign(buffer, buffer + size);
    tjFree(buffer);
    tjDestroy(handle);
    return out;
}

}  // namespace Platform::ImageEncoding
