#pragma once
// Encoding pixels as PNG or JPEG bytes: screenshots, uploads, generated pictures and test
// fixtures all use these. Pixels are 8-bit, rows top to bottom, 3 (RGB) or 4 (RGBA) channels.
// An empty result means the pixels could not be encoded (bad size or channel count).
#include <cstdint>
#include <vector>

namespace Platform::ImageEncoding {

std::vector<uint8_t> EncodePng(int width, int height, int channels, const uint8_t* pixels);
// quality 1..100; chroma subsampled 4:2:0 below 95, full 4:4:4 from 95 on.
std::vector<uint8_t> EncodeJpeg(int width, int height, int channels, const uint8_t* pixels, int quality);

}  // namespace Platform::ImageEncoding
