// Any bytes as a UI text (UTF-8 decoding, line breaking, auto size) and as an animator
// controller file: no crash, no sanitizer report, and decoding never loses a code point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Log.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Font.h"
#include "platform/ui/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Platform::Log::SetLevel(Platform::LogLevel::Off);
        return true;
    }();
    (void)quiet;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::u32string cps = Platform::UI::DecodeUtf8(bytes);
    if (cps.size() > bytes.size()) std::abort();
    // Re-encoding valid text gives text that decodes to the same code points.
    if (Platform::UI::DecodeUtf8(Platform::UI::EncodeUtf8(cps)) != cps) std::abort();

    Platform::UI::Text text;
    text.text = bytes;
    float width = size > 0 ? static_cast<float>(data[0]) * 4.0f : 0.0f;
    Platform::UI::Text::Layout layout = text.ComputeLayout(width, 32);
    size_t covered = 0;
    for (const auto& line : layout.lines) {
        if (line.begin > line.end || line.end > layout.codepoints.size()) std::abort();
        covered += line.end - line.begin;
    }
    if (covered > layout.codepoints.size()) std::abort();

    Platform::AnimatorController::Parse(bytes, "fuzz");
    return 0;
}
