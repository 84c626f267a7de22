/*
 * Encodes small PNG and JPEG images in memory, hands the bytes to ImageConverter and compares the
 * resulting texture or log output with the source pixels. Damaged inputs are cut or altered copies
 * of such encodings. The encoders take the top row first while textures hold the bottom row at y =
 * 0, so expected y values run the other way from the source data. The size limit is static state
 * in ImageConverter shared between tests, so a test that changes it has to put it back.
 */
#include "loaders/ImageConverter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <spng.h>

#include "platform/image/ImageEncoding.h"
#include "platform/Log.h"

using Platform::Color32;
using Platform::Texture;

namespace {

using Bytes = std::vector<uint8_t>;

// Rows given top first, as image files store them.
Bytes EncodePng(int width, int height, const std::vector<uint8_t>& data, uint8_t colorType, int level = -1) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    // A negative level leaves the library's default compression; 0 stores the pixels uncompressed,
    // which one of the corrupt cases relies on.
    if (level >= 0) {
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
    }
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(width);
    ihdr.height = static_cast<uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = colorType;
    spng_set_ihdr(ctx, &ihdr);
    // SPNG_FMT_PNG takes the data unconverted, so its size must match the colour type: 4 bytes a
    // pixel with alpha, 3 without, 1 for grayscale.
    int rc = spng_encode_image(ctx, data.data(), data.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    EXPECT_EQ(rc, 0) << spng_strerror(rc);
    size_t size = 0;
    int error = 0;
    // The buffer now belongs to the caller: it is copied, then released with std::free, because
    // freeing the context does not release it.
    void* buffer = spng_get_png_buffer(ctx, &size, &error);
    Bytes out(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
    std::free(buffer);
    spng_ctx_free(ctx);
    return out;
}

// JPEG is lossy, so tests using this compare colours with thresholds instead of exact values.
Bytes EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgba) {
    Bytes out = Platform::ImageEncoding::EncodeJpeg(width, height, 4, rgba.data(), 95);
    EXPECT_FALSE(out.empty());
    return out;
}

// Top half red, bottom half blue.
std::vector<uint8_t> RedOverBlue(int width, int height) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // For height 16, rows 0 to 7 are red and 8 to 15 blue; with an odd height the extra
            // row is blue.
            const bool top = y < height / 2;
            rgba.insert(rgba.end(), {static_cast<uint8_t>(top ? 255 : 0), 0, static_cast<uint8_t>(top ? 0 : 255), 255});
        }
    }
    return rgba;
}

std::shared_ptr<Texture> Parse(const Bytes& bytes) { return ImageConverter::ParseTexture("tile", bytes); }

TEST(ImageConverter, PngPixelsArriveExactlyWithTheTopRowLast) {
    // Source row 0 is expected at y = 1. The last pixel has alpha 0 yet must keep 10, 20, 30, so
    // colour may not be multiplied by alpha or cleared.
    const std::vector<uint8_t> rgba{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,     // top row
                                    255, 255, 255, 255, 0, 0, 0, 128, 10, 20, 30, 0};  // bottom row
    std::shared_ptr<Texture> texture = Parse(EncodePng(3, 2, rgba, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetName(), "tile_texture");
    EXPECT_FALSE(texture->GetMipmaps());
    ASSERT_EQ(texture->GetWidth(), 3);
    ASSERT_EQ(texture->GetHeight(), 2);
    EXPECT_EQ(texture->GetPixel(0, 1), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(texture->GetPixel(2, 1), (Color32{0, 0, 255, 255}));
    EXPECT_EQ(texture->GetPixel(0, 0), (Color32{255, 255, 255, 255}));
    EXPECT_EQ(texture->GetPixel(1, 0), (Color32{0, 0, 0, 128}));
    EXPECT_EQ(texture->GetPixel(2, 0), (Color32{10, 20, 30, 0}));
}

TEST(ImageConverter, PngWithoutAlphaIsOpaque) {
    std::shared_ptr<Texture> rgb = Parse(EncodePng(2, 1, {1, 2, 3, 4, 5, 6}, SPNG_COLOR_TYPE_TRUECOLOR));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->GetPixel(1, 0), (Color32{4, 5, 6, 255}));
    // A gray value is copied into red, green and blue: 200 becomes (200, 200, 200, 255).
    std::shared_ptr<Texture> gray = Parse(EncodePng(2, 1, {7, 200}, SPNG_COLOR_TYPE_GRAYSCALE));
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->GetPixel(1, 0), (Color32{200, 200, 200, 255}));
}

TEST(ImageConverter, JpegDecodesWithTheTopRowLast) {
    std::shared_ptr<Texture> texture = Parse(EncodeJpeg(16, 16, RedOverBlue(16, 16)));
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->GetWidth(), 16);
    ASSERT_EQ(texture->GetHeight(), 16);
    // Rows 0 and 15 are the outermost ones, far from the colour edge between rows 7 and 8 where
    // compression blurs red into blue.
    const Color32 bottom = texture->GetPixel(3, 0);
    const Color32 top = texture->GetPixel(3, 15);
    EXPECT_GT(top.r, 230);
    EXPECT_LT(top.b, 30);
    EXPECT_GT(bottom.b, 230);
    EXPECT_LT(bottom.r, 30);
    EXPECT_EQ(top.a, 255);
}

// One input fails at the header and the other partway through the pixels; neither may leave state
// behind that spoils the next decode.
TEST(ImageConverter, AGoodJpegAfterABadOneDecodes) {
    const Bytes good = EncodeJpeg(16, 16, RedOverBlue(16, 16));
    EXPECT_EQ(Parse(Bytes(good.begin(), good.begin() + 3)), nullptr);
    EXPECT_EQ(Parse(Bytes(good.begin(), good.begin() + good.size() / 2)), nullptr);
    std::shared_ptr<Texture> texture = Parse(good);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetWidth(), 16);
}

// A default span has a null pointer, which means there was no image at all: the result is null and
// nothing is logged. An empty span with a real pointer is an error and is covered by the "empty"
// case below.
TEST(ImageConverter, AbsentBytesGiveNothingSilently) {
    Platform::ScopedLogCapture log;
    EXPECT_EQ(ImageConverter::ParseTexture("none", std::span<const uint8_t>()), nullptr);
    EXPECT_TRUE(log.Lines().empty());
}

struct BadImage {
    std::string name;
    Bytes bytes;
    std::string expected;
};

void PrintTo(const BadImage& c, std::ostream* os) { *os << c.name; }

// One byte of the compressed pixel data changed (in the middle of the file, inside IDAT).
Bytes Flip(Bytes bytes) {
    // XOR with a nonzero constant is sure to change the byte. The input must not be empty.
    bytes[bytes.size() / 2] ^= 0x5A;
    return bytes;
}

Bytes Cut(Bytes bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

std::vector<BadImage> BadImages() {
    const Bytes png = EncodePng(64, 64, std::vector<uint8_t>(64 * 64 * 4, 77), SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
    std::vector<uint8_t> noise(64 * 64 * 4);
    // Repeatable noise compresses badly, so the pixel data fills nearly the whole file and its
    // middle byte falls inside it.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    const Bytes jpeg = EncodeJpeg(64, 64, noise);
    // The PNG signature is 8 bytes long, so cutting there leaves no header, while half a file
    // still has a header but lacks pixel data. The third field must occur in the log line.
    return {
        {"empty", Bytes(), "no image bytes"},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, "not a PNG or JPEG"},
        {"png_signature_only", Cut(png, 8), "PNG"},
        {"png_truncated", Cut(png, png.size() / 2), "PNG does not decode"},
        {"png_corrupt_data", Flip(EncodePng(64, 64, noise, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA)), "PNG does not decode"},
        // Stored without compression, a changed pixel byte still inflates: only the checksum sees it.
        {"png_corrupt_stored_pixel", Flip(EncodePng(64, 64, noise, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0)),
         "PNG does not decode"},
        {"jpeg_marker_only", Cut(jpeg, 3), "JPEG header does not read"},
        {"jpeg_truncated", Cut(jpeg, jpeg.size() / 2), "JPEG does not decode"},
    };
}

class ImageConverterBad : public ::testing::TestWithParam<BadImage> {};

TEST_P(ImageConverterBad, GivesNoTextureAndOneLogLine) {
    Platform::ScopedLogCapture log;
    const Bytes& bytes = GetParam().bytes;
    // An empty vector may return a null data pointer, so this byte lends its address to the
    // zero-length span.
    static const uint8_t dummy = 0;
    // Present but empty bytes still count as bytes, so the empty case is not "absent".
    std::span<const uint8_t> view = bytes.empty() ? std::span<const uint8_t>(&dummy, 0) : std::span<const uint8_t>(bytes);
    EXPECT_EQ(ImageConverter::ParseTexture("bad", view), nullptr);
    // This has to be an ASSERT, because the checks below index the first line.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].text.find("[ImageConverter.ParseTexture] bad: "), std::string::npos);
    EXPECT_NE(log.Lines()[0].text.find(GetParam().expected), std::string::npos) << log.Lines()[0].text;
}

INSTANTIATE_TEST_SUITE_P(Bytes, ImageConverterBad, ::testing::ValuesIn(BadImages()),
                         [](const auto& info) { return info.param.name; });

// Bitwise CRC-32 as PNG chunks use it, starting from all ones and inverted at the end.
uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Needs four writable bytes at the address; 100000 is written as 00 01 86 A0.
void PutBigEndian(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

class ImageConverterLimit : public ::testing::Test {
protected:
    // Runs even when a test stops at a failed ASSERT, so a lowered limit cannot leak into later
    // tests.
    void TearDown() override { ImageConverter::SetMaxDimensions(8192, 8192); }
};

// One image is too wide and the other too tall, so both sides are checked separately; exactly 32 x
// 32 still passes, so the limit is inclusive.
TEST_F(ImageConverterLimit, ImagesBeyondTheSettingAreRefused) {
    ImageConverter::SetMaxDimensions(32, 32);
    const Bytes wide = EncodePng(64, 16, std::vector<uint8_t>(64 * 16 * 4, 1), SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
    const Bytes tall = EncodeJpeg(8, 40, std::vector<uint8_t>(8 * 40 * 4, 9));
    const Bytes fits = EncodePng(32, 32, std::vector<uint8_t>(32 * 32 * 4, 1), SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
    Platform::ScopedLogCapture log;
    EXPECT_EQ(Parse(wide), nullptr);
    EXPECT_EQ(Parse(tall), nullptr);
    EXPECT_TRUE(log.Contains("image of 64 x 16 is beyond the limit of 32 x 32"));
    EXPECT_TRUE(log.Contains("image of 8 x 40 is beyond the limit"));
    EXPECT_NE(Parse(fits), nullptr);
}

TEST_F(ImageConverterLimit, HugeDeclaredSizesAreRefusedFromTheHeader) {
    // Headers that claim 100000 x 100000 (PNG) and 20000 x 20000 pixels (JPEG) in a few hundred bytes.
    Bytes png = EncodePng(4, 4, std::vector<uint8_t>(64, 5), SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
    // Eight signature bytes, a 4-byte length and a 4-byte type put the width at 16 and the height
    // at 20. The 13 data bytes end at 29, where the CRC sits.
    PutBigEndian(&png[16], 100000);
    PutBigEndian(&png[20], 100000);
    // Must come after both size writes, since the CRC covers them.
    PutBigEndian(&png[29], Crc32(&png[12], 17));  // IHDR type and data
    Bytes jpeg = EncodeJpeg(8, 8, std::vector<uint8_t>(256, 5));
    // Starts after the two-byte start marker, and the bound keeps the last write, at i + 8, inside
    // the buffer.
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // start of frame: height then width
            jpeg[i + 5] = 0x4E, jpeg[i + 6] = 0x20, jpeg[i + 7] = 0x4E, jpeg[i + 8] = 0x20;  // 20000
            break;
        }
    }
    Platform::ScopedLogCapture log;
    EXPECT_EQ(Parse(png), nullptr);
    EXPECT_EQ(Parse(jpeg), nullptr);
    EXPECT_TRUE(log.Contains("image of 100000 x 100000 is beyond the limit of 8192 x 8192"));
    EXPECT_TRUE(log.Contains("image of 20000 x 20000 is beyond the limit"));
}

TEST(ImageConverter, DecodeIntoReusesTheTexturesStorage) {
    const Bytes first = EncodeJpeg(64, 64, RedOverBlue(64, 64));
    const Bytes second = EncodePng(32, 64, std::vector<uint8_t>(32 * 64 * 4, 200), SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
    Texture texture;
    ASSERT_EQ(ImageConverter::DecodeInto(texture, first), "");
    // The second image has 2048 pixels against 4096, so it fits in the existing storage and the
    // pointer must not change.
    const Color32* storage = texture.GetPixels().data();
    ASSERT_EQ(ImageConverter::DecodeInto(texture, second), "");
    EXPECT_EQ(texture.GetPixels().data(), storage);
    EXPECT_EQ(texture.GetWidth(), 32);
    EXPECT_EQ(texture.GetPixel(5, 5), (Color32{200, 200, 200, 200}));
    // An empty string means success. A failed decode also clears the texture, so the earlier image
    // does not remain.
    EXPECT_NE(ImageConverter::DecodeInto(texture, Bytes{1, 2, 3}), "");
    EXPECT_EQ(texture.GetWidth(), 0);
    EXPECT_TRUE(texture.GetPixels().empty());
}

}  // namespace
