/*
 * Resamples small in-memory textures by nearest pixel and by bilinear blending and compares the
 * pixels with values worked out by hand. Point and Bilinear change the texture they are given, so
 * a test that needs the source again works on a copy. The pool passed as last argument decides how
 * many threads share the rows, and the result must not depend on it. The row split itself is
 * tested apart, through SliceRows.
 */
#include "loaders/TextureUtils.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/Log.h"
#include "platform/WorkerPool.h"

using Platform::Color32;
using Platform::Texture;
using Platform::WorkerPool;

namespace {

// Pixel (x, y) holds r = 10 x, g = 10 y, so every sample says where it came from.
Texture Ramp(int width, int height) {
    Texture texture(width, height, "ramp");
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The channels hold eight bits, so the ramp wraps from index 26 on: 260 is stored as
            // 4. Tests with wider ramps therefore compare just pixel (0, 0).
            texture.SetPixel(x, y, Color32{static_cast<uint8_t>(10 * x), static_cast<uint8_t>(10 * y), 7, 255});
        }
    }
    return texture;
}

TEST(TextureUtilsPoint, TakesTheNearestLowerSourcePixel) {
    WorkerPool single(0);
    Texture texture = Ramp(4, 4);
    TextureUtils::Point(texture, 2, 2, single);
    ASSERT_EQ(texture.GetWidth(), 2);
    ASSERT_EQ(texture.GetHeight(), 2);
    EXPECT_EQ(texture.GetPixel(0, 0), (Color32{0, 0, 7, 255}));
    EXPECT_EQ(texture.GetPixel(1, 0), (Color32{20, 0, 7, 255}));
    EXPECT_EQ(texture.GetPixel(1, 1), (Color32{20, 20, 7, 255}));

    Texture grow = Ramp(2, 1);
    TextureUtils::Point(grow, 5, 1, single);  // ratio 0.4: columns 0 0 0 1 1
    // Column 2 lies at 2 x 0.4 = 0.8 and falls back to source column 0; column 3 lies at 1.2 and
    // reads column 1.
    EXPECT_EQ(grow.GetPixel(2, 0).r, 0);
    EXPECT_EQ(grow.GetPixel(3, 0).r, 10);
}

TEST(TextureUtilsBilinear, BlendsWithTheShrunkRatios) {
    WorkerPool single(0);
    // 4 x 4 to 2 x 2: ratio (4 - 1) / 2 = 1.5, so target (1, 1) lies halfway between source
    // columns 1 and 2 and rows 1 and 2.
    Texture texture = Ramp(4, 4);
    TextureUtils::Bilinear(texture, 2, 2, single);
    EXPECT_EQ(texture.GetPixel(0, 0), (Color32{0, 0, 7, 255}));
    EXPECT_EQ(texture.GetPixel(1, 0), (Color32{15, 0, 7, 255}));
    EXPECT_EQ(texture.GetPixel(0, 1), (Color32{0, 15, 7, 255}));
    EXPECT_EQ(texture.GetPixel(1, 1), (Color32{15, 15, 7, 255}));
}

TEST(TextureUtilsBilinear, BlendsEveryChannelAndRounds) {
    WorkerPool single(0);
    Texture texture(4, 1);
    texture.SetPixels({{0, 255, 0, 0}, {100, 0, 50, 255}, {201, 100, 0, 0}, {0, 0, 0, 0}});
    TextureUtils::Bilinear(texture, 2, 1, single);  // x = 1 samples 1.5: half of pixel 1, half of 2
    // Red is (100 + 201) / 2 = 150.5 and alpha 255 / 2 = 127.5: halves round up, to 151 and 128.
    // Green 50 and blue 25 come out whole.
    EXPECT_EQ(texture.GetPixel(1, 0), (Color32{151, 50, 25, 128}));
}

TEST(TextureUtilsBilinear, OnePixelWideOrHighSourcesStayInside) {
    // The right or upper neighbour of the last column or row does not exist; it blends with itself.
    WorkerPool single(0);
    Texture column(1, 3);
    column.SetPixels({{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}});
    // With one source column ratioX is (1 - 1) / 2 = 0, so both target columns read column 0.
    TextureUtils::Bilinear(column, 2, 2, single);  // ratioY = 2 / 2 = 1
    EXPECT_EQ(column.GetPixel(1, 0), (Color32{10, 0, 0, 255}));
    EXPECT_EQ(column.GetPixel(0, 1), (Color32{20, 0, 0, 255}));
    Texture dot(1, 1);
    dot.SetPixels({{9, 8, 7, 6}});
    TextureUtils::Bilinear(dot, 3, 3, single);
    EXPECT_EQ(dot.GetPixel(2, 2), (Color32{9, 8, 7, 6}));
}

TEST(TextureUtils, WorkersGiveTheSameResultAsOneThread) {
    // A fixed seed gives the same noise on every run, so a mismatch can be repeated.
    std::mt19937 rng(5);
    Texture source(301, 203, "noise");
    Platform::PixelBuffer pixels(301 * 203);
    for (Color32& c : pixels) {
        const uint32_t v = rng();
        c = Color32{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    }
    source.SetPixels(pixels);
    WorkerPool single(0);
    WorkerPool four(3);
    for (bool bilinear : {false, true}) {
        // Resampling works in place, so each method starts from fresh copies of the source. The
        // target height 61 is prime, so a handful of threads can't get equal shares and the uneven
        // split is covered too.
        Texture a = source, b = source;
        if (bilinear) {
            TextureUtils::Bilinear(a, 97, 61, single);
            TextureUtils::Bilinear(b, 97, 61, four);
        } else {
            TextureUtils::Point(a, 97, 61, single);
            TextureUtils::Point(b, 97, 61, four);
        }
        EXPECT_EQ(a.GetPixels(), b.GetPixels()) << (bilinear ? "bilinear" : "point");
    }
}

TEST(TextureUtils, ResamplingBumpsTheRevision) {
    Texture texture = Ramp(8, 8);
    const uint64_t before = texture.GetRevision();
    TextureUtils::Bilinear(texture, 4, 4);
    EXPECT_GT(texture.GetRevision(), before);
}

TEST(TextureUtils, InvalidSizesLeaveTheTextureAndLog) {
    Platform::ScopedLogCapture log;
    Texture texture = Ramp(4, 4);
    const Platform::PixelBuffer before = texture.GetPixels();
    TextureUtils::Bilinear(texture, -2, 4);
    TextureUtils::Point(texture, 4, -1);
    // Zero on both sides is refused, while a single zero is raised to one pixel, as
    // ASideShrunkToNothingKeepsOnePixel expects.
    TextureUtils::Point(texture, 0, 0);
    Texture empty;
    TextureUtils::Point(empty, 4, 4);
    EXPECT_EQ(texture.GetPixels(), before);
    EXPECT_EQ(texture.GetWidth(), 4);
    // Four refused calls, one line each: two negative sizes, the double zero and the empty source.
    EXPECT_EQ(log.Count("[TextureUtils] cannot resample"), 4u);
}

TEST(TextureUtils, ASideShrunkToNothingKeepsOnePixel) {
    // Pictures beyond 256:1 fitted into 256 pixels by whole-number division ask for 0 rows or
    // columns: they still shrink, to one pixel across.
    struct Case {
        int srcW, srcH, width, height, outW, outH;
    } cases[] = {{600, 2, 256, 0, 256, 1}, {2, 600, 0, 256, 1, 256}, {1000, 1, 256, 0, 256, 1}};
    for (const Case& c : cases) {
        for (bool bilinear : {false, true}) {
            Platform::ScopedLogCapture log;
            WorkerPool pool(2);
            Texture texture = Ramp(c.srcW, c.srcH);
            if (bilinear) TextureUtils::Bilinear(texture, c.width, c.height, pool);
            else TextureUtils::Point(texture, c.width, c.height, pool);
            EXPECT_EQ(texture.GetWidth(), c.outW) << c.srcW << "x" << c.srcH;
            EXPECT_EQ(texture.GetHeight(), c.outH) << c.srcW << "x" << c.srcH;
            EXPECT_EQ(texture.GetPixels().size(), static_cast<size_t>(c.outW * c.outH));
            EXPECT_EQ(texture.GetPixel(0, 0), (Color32{0, 0, 7, 255}));  // the first source pixel
            EXPECT_EQ(log.Count("cannot resample"), 0u);
        }
    }
}

struct SliceCase {
    int height, threads;
    // Start and end of each expected slice; the end row itself is not part of it.
    std::vector<std::pair<int, int>> slices;
};

// Each slice gets height / threads rows and the last one also the remainder: 10 rows on 4 threads
// give 2, 2, 2 and 4. With fewer rows than threads there is one slice per row, and with no rows no
// slice at all.
TEST(TextureUtils, SliceRowsGivesTheRestToTheLastSlice) {
    const std::vector<SliceCase> cases{
        {128, 4, {{0, 32}, {32, 64}, {64, 96}, {96, 128}}},
        {10, 4, {{0, 2}, {2, 4}, {4, 6}, {6, 10}}},
        {3, 8, {{0, 1}, {1, 2}, {2, 3}}},
        {5, 1, {{0, 5}}},
        {0, 4, {}},
    };
    for (const SliceCase& c : cases) {
        std::vector<std::pair<int, int>> actual;
        for (const TextureUtils::ThreadData& slice : TextureUtils::SliceRows(c.height, c.threads)) {
            actual.emplace_back(slice.start, slice.end);
        }
        EXPECT_EQ(actual, c.slices) << c.height << " rows on " << c.threads << " threads";
    }
}

}  // namespace
