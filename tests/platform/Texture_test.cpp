/*
 * Checks a Texture as a block of Color32 pixels in memory: its size, the order of its pixels, the
 * input it refuses and the revision number that tells users of the texture that it changed. Size
 * and pixel count have to agree at all times, so a refused call leaves both as they were and
 * taking the pixels away sets the size to zero.
 */
#include "platform/Texture.h"

#include <gtest/gtest.h>

#include "platform/Log.h"

using Platform::Color32;
using Platform::PixelBuffer;
using Platform::Texture;

namespace {

TEST(Texture, CreateGivesTransparentBlackOfTheSize) {
    std::shared_ptr<Texture> texture = Texture::Create(3, 2, "t");
    EXPECT_EQ(texture->GetWidth(), 3);
    EXPECT_EQ(texture->GetHeight(), 2);
    EXPECT_EQ(texture->GetName(), "t");
    ASSERT_EQ(texture->GetPixels().size(), 6u);
    for (const Color32& c : texture->GetPixels()) {
        EXPECT_EQ(c, (Color32{0, 0, 0, 0}));
    }
    // A negative width becomes 0, and a texture without columns has no pixels whatever its height.
    std::shared_ptr<Texture> negative = Texture::Create(-4, 5);
    EXPECT_EQ(negative->GetWidth(), 0);
    EXPECT_TRUE(negative->GetPixels().empty());
}

TEST(Texture, PixelsAreRowMajorFromTheBottom) {
    Texture texture(2, 2);
    // The index is y * width + x: (1, 0) is entry 1, (0, 1) is entry 2 and (1, 1) is entry 3.
    ASSERT_TRUE(texture.SetPixels({{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}}));
    EXPECT_EQ(texture.GetPixel(1, 0).r, 2);
    EXPECT_EQ(texture.GetPixel(0, 1).r, 3);
    texture.SetPixel(1, 1, Color32{9, 9, 9, 9});
    EXPECT_EQ(texture.GetPixels()[3], (Color32{9, 9, 9, 9}));
    // Outside the texture: reads transparent black, writes nothing.
    EXPECT_EQ(texture.GetPixel(2, 0), (Color32{0, 0, 0, 0}));
    // x and y are each checked against their own range. By index alone (2, 0) would pass as entry
    // 2, the first pixel of the next row.
    texture.SetPixel(-1, 0, Color32{7, 7, 7, 7});
    texture.SetPixel(0, 2, Color32{7, 7, 7, 7});
    EXPECT_EQ(texture.GetPixels()[0].r, 1);
}

TEST(Texture, WrongPixelCountsAreRefused) {
    Platform::ScopedLogCapture log;
    Texture texture(2, 2, "t");
    const uint64_t revision = texture.GetRevision();
    EXPECT_FALSE(texture.SetPixels(PixelBuffer(3)));
    // 4 by 4 needs 16 pixels and gets 15. The next call has a negative width, which is refused
    // even with an empty buffer.
    EXPECT_FALSE(texture.SetPixelData(4, 4, PixelBuffer(15)));
    EXPECT_FALSE(texture.SetPixelData(-1, 4, PixelBuffer(0)));
    EXPECT_EQ(texture.GetWidth(), 2);
    EXPECT_EQ(texture.GetPixels().size(), 4u);
    EXPECT_EQ(texture.GetRevision(), revision);
    // Each of the three refusals logs one message that starts with the texture's name.
    EXPECT_EQ(log.Count("t: "), 3u);
}

TEST(Texture, EveryChangeGivesANewRevision) {
    Texture texture(2, 2);
    uint64_t last = texture.GetRevision();
    // Moves last forward after each check, so every change is compared with the one just before
    // it.
    auto expectNewer = [&](const char* what) {
        EXPECT_GT(texture.GetRevision(), last) << what;
        last = texture.GetRevision();
    };
    texture.SetPixels(PixelBuffer(4, Color32{1, 1, 1, 1}));
    expectNewer("SetPixels");
    texture.SetPixel(0, 0, Color32{2, 2, 2, 2});
    expectNewer("SetPixel");
    texture.SetPixelData(1, 1, PixelBuffer(1));
    expectNewer("SetPixelData");
    texture.Reinitialize(8, 8);
    expectNewer("Reinitialize");
    texture.SetMipmaps(true);
    expectNewer("SetMipmaps");
    texture.TakePixels();
    expectNewer("TakePixels");
    // Separate textures get different numbers even when both are empty, so a revision also tells
    // textures apart.
    EXPECT_NE(Texture().GetRevision(), Texture().GetRevision());
    Texture copy = texture;
    EXPECT_NE(copy.GetRevision(), texture.GetRevision());
    EXPECT_EQ(copy.GetPixels(), texture.GetPixels());
    copy = texture;
    // A copy has equal pixels but takes a new revision of its own instead of the source's.
    EXPECT_GT(copy.GetRevision(), texture.GetRevision());
}

TEST(Texture, TakePixelsHandsTheStorageOver) {
    Texture texture(4, 4);
    // The address is noted before the move. Finding it again in the taken buffer shows that no
    // pixels were copied.
    const Color32* storage = texture.GetPixels().data();
    PixelBuffer taken = texture.TakePixels();
    EXPECT_EQ(taken.data(), storage);
    EXPECT_EQ(taken.size(), 16u);
    EXPECT_EQ(texture.GetWidth(), 0);
    EXPECT_EQ(texture.GetHeight(), 0);
    EXPECT_TRUE(texture.GetPixels().empty());
}

}  // namespace
