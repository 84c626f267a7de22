#pragma once
// Glyphs from a TrueType font through FreeType, rasterised on demand into one shared atlas
// texture (coverage in the alpha channel, white colour) at the pixel size they are drawn at.
// The default font is DejaVu Sans; its path is a setting (SetDefaultPath). Without a font file
// texts still lay out with fixed advances and draw nothing, so logic tests need no font.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Texture.h"

namespace Platform::UI {

struct Glyph {
    float advance = 0;          // pixels
    float bearingX = 0, bearingY = 0;  // from the pen position to the bitmap's top-left, y up
    int width = 0, height = 0;  // bitmap pixels
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas rectangle
};

class Font {
public:
    ~Font();
    // Opens the font file; null with one log line naming the file when it cannot.
    static std::shared_ptr<Font> Load(const std::string& path);
    static void SetDefaultPath(const std::string& path);
    static const std::string& DefaultPath();
    // The default font, loaded once; null when the file is missing (logged once).
    static std::shared_ptr<Font> Default();

    const Glyph& GetGlyph(char32_t codepoint, int pixelSize);
    float Kerning(char32_t left, char32_t right, int pixelSize);
    float LineHeight(int pixelSize);
    float Ascender(int pixelSize);
    const std::shared_ptr<Texture>& Atlas() const { return atlas_; }
    const std::string& Path() const { return path_; }

private:
    Font() = default;
    bool SetSize(int pixelSize);
    bool Place(int w, int h, int& x, int& y);
    void* library_ = nullptr;
    void* face_ = nullptr;
    std::string path_;
    int currentSize_ = 0;
    std::map<uint64_t, Glyph> glyphs_;
    std::shared_ptr<Texture> atlas_;
    int penX_ = 1, penY_ = 1, rowHeight_ = 0;
};

// UTF-8 to code points; invalid bytes become U+FFFD, one per bad byte.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace Platform::UI
