/*
 * Picks one numbered part out of a dotted version text.
 */
#include "core/Versioning.h"

#include <charconv>

int Versioning::VersionPart(const std::string& text, int index) {
    size_t start = 0;
    // Skips index dots: for "1.20.3" and index 1, start becomes 2 and the part is "20".
    for (int i = 0; i < index; ++i) {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos) return -1;
        start = dot + 1;
    }
    size_t end = text.find('.', start);
    std::string_view part(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
    int value = 0;
    auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The whole part must be digits: "3b" stops at the b and gives -1.
    if (ec != std::errc() || p != part.data() + part.size() || part.empty()) return -1;
    return value;
}
