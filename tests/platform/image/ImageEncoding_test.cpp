/*
 * Encodes small images in memory and decodes them again with ImageConverter, so the encoders are
 * judged by the pixels a texture ends up with. PNG has to give back exact colours in the right row
 * order, JPEG only close ones. Sizes, channel counts, qualities or pointers that make no image
 * must yield an empty result.
 */
#include "platform/image/ImageEncoding.h"

#include <gtest/gtest.h>

#include "loaders/ImageConverter.h"
#include "platform/Texture.h"

using namespace Platform;

namespace {
// 4 x 2, top row red then green, bottom row blue then half-transparent white.
std::vector<uint8_t> Pixels(int channels) {
    const uint8_t rgba[8][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255},
                                {0, 0, 255, 255}, {255, 255, 255, 128}, {0, 0, 255, 255}, {255, 255, 255, 128}};
    std::vector<uint8_t> out;
    // With three channels the alpha byte is left out, so the rows become 12 bytes long instead of
    // 16.
    for (const auto& p : rgba)
        for (int c = 0; c < channels; ++c) out.push_back(p[c]);
    return out;
}
}  // namespace

TEST(ImageEncoding, PngKeepsEveryPixelAndTheRowOrder) {
    for (int channels : {3, 4}) {
        std::vector<uint8_t> png = ImageEncoding::EncodePng(4, 2, channels, Pixels(channels).data());
        ASSERT_FALSE(png.empty());
        auto tex = ImageConverter::ParseTexture("png", png);
        ASSERT_TRUE(tex);
        ASSERT_EQ(tex->GetWidth(), 4);
        ASSERT_EQ(tex->GetHeight(), 2);
        // Textures keep rows bottom-up: y = 1 is the image's top row.
        EXPECT_EQ(tex->GetPixel(0, 1), (Color32{255, 0, 0, 255}));
        EXPECT_EQ(tex->GetPixel(1, 1), (Color32{0, 255, 0, 255}));
        EXPECT_EQ(tex->GetPixel(0, 0), (Color32{0, 0, 255, 255}));
        // A three-channel image stores no alpha, so the half-transparent white comes back opaque.
        EXPECT_EQ(tex->GetPixel(1, 0).a, channels == 4 ? 128 : 255);
    }
}

TEST(ImageEncoding, JpegDecodesToNearlyTheSameColours) {
    std::vector<uint8_t> flat(16 * 16 * 3);
    // One flat colour keeps the JPEG loss small enough for a tolerance of 4 per channel.
    for (size_t i = 0; i < flat.size(); i += 3) flat[i] = 200, flat[i + 1] = 120, flat[i + 2] = 40;
    std::vector<uint8_t> jpeg = ImageEncoding::EncodeJpeg(16, 16, 3, flat.data(), 90);
    ASSERT_GT(jpeg.size(), 2u);
    // FF D8 is the marker that starts every JPEG file.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    auto tex = ImageConverter::ParseTexture("jpg", jpeg);
    ASSERT_TRUE(tex);
    Color32 c = tex->GetPixel(8, 8);
    EXPECT_NEAR(c.r, 200, 4);
    EXPECT_NEAR(c.g, 120, 4);
    EXPECT_NEAR(c.b, 40, 4);
}

TEST(ImageEncoding, RefusesWhatCannotBeAnImage) {
    // 16 bytes are exactly 2 x 2 pixels of 4 channels, so the buffer is large enough and the
    // refusals come from the other arguments.
    std::vector<uint8_t> px(16, 0);
    EXPECT_TRUE(ImageEncoding::EncodePng(0, 2, 4, px.data()).empty());
    EXPECT_TRUE(ImageEncoding::EncodePng(2, 2, 2, px.data()).empty());
    EXPECT_TRUE(ImageEncoding::EncodePng(2, 2, 4, nullptr).empty());
    EXPECT_TRUE(ImageEncoding::EncodeJpeg(2, 2, 4, px.data(), 0).empty());
    EXPECT_TRUE(ImageEncoding::EncodeJpeg(-1, 2, 3, px.data(), 80).empty());
}
