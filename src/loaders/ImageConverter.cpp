/*
 * Recognises PNG and JPEG by their leading bytes, whatever the name says, and decodes them with
 * libspng or TurboJPEG. ParseTexture makes a new texture and calls DecodeInto, which takes the
 * texture's pixel buffer out, lets one decoder fill it and has that decoder move it back once the
 * image is complete. Both decoders check the declared size before they resize the buffer. Errors
 * travel as strings, where empty means success; ParseTexture turns them into a log line and a null
 * result.
 */
#include "loaders/ImageConverter.h"

#include <atomic>
#include <cstring>

#include <spng.h>
#include <turbojpeg.h>

#include "platform/Log.h"

using Platform::Color32;
using Platform::PixelBuffer;
using Platform::Texture;

namespace {

// Atomic because decodes on other threads read the limits while the main thread may be changing
// them.
std::atomic<int> g_maxWidth{8192};
std::atomic<int> g_maxHeight{8192};

bool IsPng(std::span<const uint8_t> b) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return b.size() >= 8 && std::memcmp(b.data(), signature, 8) == 0;
}

bool IsJpeg(std::span<const uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

std::string SizeError(int width, int height) {
    return "image of " + std::to_string(width) + " x " + std::to_string(height) + " is beyond the limit of " +
           std::to_string(g_maxWidth.load()) + " x " + std::to_string(g_maxHeight.load());
}

// Takes 64-bit values so that a PNG's unsigned 32-bit size is compared as it is instead of turning
// negative in an int.
bool WithinLimit(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= g_maxWidth.load() && height <= g_maxHeight.load();
}

// Frees the decoder on every path out of DecodePng, including the early error returns.
struct SpngContext {
    spng_ctx* ctx = spng_ctx_new(0);
    ~SpngContext() { spng_ctx_free(ctx); }
};

std::string DecodePng(std::span<const uint8_t> bytes, Texture& texture, PixelBuffer& pixels) {
    SpngContext holder;
    spng_ctx* ctx = holder.ctx;
    if (ctx == nullptr) {
        return "PNG decoder could not start";
    }
    // Chunks beyond these sizes are refused rather than buffered.
    spng_set_chunk_limits(ctx, 64u << 20, 64u << 20);
    // Chunk CRCs stay checked although skipping them would save about a tenth of the decode:
    // they are what catches a changed byte in stored (uncompressed) pixel data.
    spng_set_image_limits(ctx, static_cast<uint32_t>(g_maxWidth.load()), static_cast<uint32_t>(g_maxHeight.load()));
    // libspng reads from this memory without copying it, so bytes has to stay valid until the last
    // row is decoded.
    int rc = spng_set_png_buffer(ctx, bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    if (rc == 0) {
        rc = spng_get_ihdr(ctx, &ihdr);
    }
    if (rc == SPNG_EUSER_WIDTH || rc == SPNG_EUSER_HEIGHT || (rc == 0 && !WithinLimit(ihdr.width, ihdr.height))) {
        // The header is read without the limit to report the declared size.
        SpngContext probe;
        spng_set_png_buffer(probe.ctx, bytes.data(), bytes.size());
        spng_ihdr declared{};
        spng_get_ihdr(probe.ctx, &declared);
        return SizeError(static_cast<int>(declared.width), static_cast<int>(declared.height));
    }
    if (rc != 0) {
        return std::string("PNG header does not read: ") + spng_strerror(rc);
    }
    const int width = static_cast<int>(ihdr.width), height = static_cast<int>(ihdr.height);
    const size_t stride = static_cast<size_t>(width) * 4;
    size_t decodedSize = 0;
    rc = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &decodedSize);
    // The rows below are written with this stride, so the decoder has to agree on the total before
    // the buffer is sized: 100 x 50 pixels give a stride of 400 and 20000 bytes.
    if (rc != 0 || decodedSize != stride * static_cast<size_t>(height)) {
        return std::string("PNG size does not read: ") + spng_strerror(rc);
    }
    // In progressive mode this call only prepares the decode, hence the null buffer; the pixels
    // come row by row in the loop below. SPNG_DECODE_TRNS applies the transparency chunk to the
    // alpha channel.
    rc = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    if (rc != 0) {
        return std::string("PNG does not decode: ") + spng_strerror(rc);
    }
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    uint8_t* out = reinterpret_cast<uint8_t*>(pixels.data());
    for (;;) {
        spng_row_info info{};
        // The target row comes from the decoder's row number, not from a counter, because an
        // interlaced image visits rows in several passes. With a height of 4, row 0 lands in row 3
        // of the buffer.
        rc = spng_get_row_info(ctx, &info);
        if (rc != 0) {
            break;
        }
        // Rows are stored bottom-up.
        uint8_t* row = out + static_cast<size_t>(height - 1 - static_cast<int>(info.row_num)) * stride;
        rc = spng_decode_row(ctx, row, stride);
        if (rc != 0) {
            break;
        }
    }
    // The loop ends on a nonzero code either way; SPNG_EOI is the one that means the last row was
    // decoded.
    if (rc != SPNG_EOI) {
        return std::string("PNG does not decode: ") + spng_strerror(rc);
    }
    if (!texture.SetPixelData(width, height, std::move(pixels))) {
        return "PNG pixels do not fit the texture";
    }
    return {};
}

// One decoder per thread, made again after a failure: TurboJPEG leaves a handle that failed
// mid-stream in a state where the next image is misread ("two SOI markers").
struct JpegDecoder {
    tjhandle handle = nullptr;
    ~JpegDecoder() { Reset(); }
    void Reset() {
        if (handle != nullptr) {
            tjDestroy(handle);
            handle = nullptr;
        }
    }
};

std::string DecodeJpegWith(tjhandle handle, std::span<const uint8_t> bytes, Texture& texture, PixelBuffer& pixels);

std::string DecodeJpeg(std::span<const uint8_t> bytes, Texture& texture, PixelBuffer& pixels) {
    thread_local JpegDecoder decoder;
    if (decoder.handle == nullptr) {
        decoder.handle = tjInitDecompress();
        if (decoder.handle == nullptr) {
            return "JPEG decoder could not start";
        }
    }
    std::string error = DecodeJpegWith(decoder.handle, bytes, texture, pixels);
    if (!error.empty()) {
        // Any error drops the handle, even a refused size, and the next call on this thread
        // creates a new one.
        decoder.Reset();
    }
    return error;
}

std::string DecodeJpegWith(tjhandle handle, std::span<const uint8_t> bytes, Texture& texture, PixelBuffer& pixels) {
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                            &subsampling, &colorspace) != 0) {
        return std::string("JPEG header does not read: ") + tjGetErrorStr2(handle);
    }
    if (width <= 0 || height <= 0) {
        return "JPEG header does not read: no image size";
    }
    if (!WithinLimit(width, height)) {
        return SizeError(width, height);
    }
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (tjDecompress2(handle, bytes.data(), static_cast<unsigned long>(bytes.size()),
                      reinterpret_cast<unsigned char*>(pixels.data()), width, width * 4, height, TJPF_RGBA,
                      TJFLAG_BOTTOMUP) != 0) {
        // TurboJPEG reports warnings and fatal errors alike as a nonzero result, so the code and
        // the text have to tell them apart. The text is copied because it belongs to the handle.
        const std::string message = tjGetErrorStr2(handle);
        // Warnings leave a full image, except a missing end, where the rest would be grey.
        if (tjGetErrorCode(handle) == TJERR_FATAL || message.find("Premature end") != std::string::npos) {
            return "JPEG does not decode: " + message;
        }
    }
    if (!texture.SetPixelData(width, height, std::move(pixels))) {
        return "JPEG pixels do not fit the texture";
    }
    return {};
}

}  // namespace

void ImageConverter::SetMaxDimensions(int width, int height) {
    // Zero and negative limits become 1, which keeps the cast to unsigned in DecodePng from
    // turning a negative limit into a huge one.
    g_maxWidth.store(width > 0 ? width : 1);
    g_maxHeight.store(height > 0 ? height : 1);
}

int ImageConverter::GetMaxWidth() { return g_maxWidth.load(); }

int ImageConverter::GetMaxHeight() { return g_maxHeight.load(); }

std::string ImageConverter::DecodeInto(Texture& texture, std::span<const uint8_t> bytes) {
    // Taking the buffer out lets a decoder reuse its capacity. Only a successful decode moves it
    // back; after an error it is freed when this function returns.
    PixelBuffer pixels = texture.TakePixels();
    std::string error;
    if (IsPng(bytes)) {
        error = DecodePng(bytes, texture, pixels);
    } else if (IsJpeg(bytes)) {
        error = DecodeJpeg(bytes, texture, pixels);
    } else {
        error = bytes.empty() ? "no image bytes" : "not a PNG or JPEG image";
    }
    return error;
}

std::shared_ptr<Texture> ImageConverter::ParseTexture(std::string_view name, std::span<const uint8_t> bytes) {
    // Absent data is a silent null, whereas an empty span with a valid pointer goes on to
    // DecodeInto and is logged as "no image bytes".
    if (bytes.data() == nullptr) {
        return nullptr;
    }
    auto texture = std::make_shared<Texture>();
    texture->SetName(std::string(name) + "_texture");
    texture->SetMipmaps(false);
    const std::string error = DecodeInto(*texture, bytes);
    if (!error.empty()) {
        Platform::Log::Warning("[ImageConverter.ParseTexture] " + std::string(name) + ": " + error);
        return nullptr;
    }
    return texture;
}
