/*
 * Turns what a planner types into a price or a size, or refuses it with a Dutch message.
 * ParsePrice and ParseSizeMm first deal with a blank field, then pass the text to ParseTypedNumber
 * and check the limits on its result. No parser reports anything itself: an empty optional is the
 * refusal, and the caller picks a text and hands it to ReportRefused.
 */
#include "planner/PlannerInput.h"

#include <cmath>
#include <cstdlib>

#include "platform/Log.h"
#include "ui/Messenger.h"

namespace Velto::Planner {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<double> ParseTypedNumber(std::string_view text) {
    std::string_view s = Trim(text);
    static constexpr std::string_view kEuro = "\xE2\x82\xAC";  // the euro sign in UTF-8
    // Trimming again after the sign lets "€ 12,50" through.
    if (s.substr(0, kEuro.size()) == kEuro) s = Trim(s.substr(kEuro.size()));
    if (s.empty() || s.size() > 32) return std::nullopt;
    const size_t comma = s.find(',');
    if (comma != std::string_view::npos && s.find(',', comma + 1) != std::string_view::npos) return std::nullopt;
    std::string plain;
    bool seenPoint = false;
    size_t digitsSinceGroup = 0;
    bool grouped = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            plain += c;
            ++digitsSinceGroup;
            continue;
        }
        // "1.234,50" drops its dot and becomes "1234.50". Without a comma a dot is the decimal
        // point, so "1.234" is just over one.
        if (c == '.' && comma != std::string_view::npos && i < comma) {
            // A thousands dot: three digits follow before the next dot or the comma.
            if (plain.empty() || (grouped && digitsSinceGroup != 3)) return std::nullopt;
            grouped = true;
            digitsSinceGroup = 0;
            continue;
        }
        if (c == ',' || c == '.') {
            // Also refuses "1,234.50", since a dot after the comma is a second separator.
            if (seenPoint) return std::nullopt;
            if (grouped && digitsSinceGroup != 3) return std::nullopt;
            seenPoint = true;
            plain += '.';
            continue;
        }
        return std::nullopt;
    }
    if (grouped && !seenPoint && digitsSinceGroup != 3) return std::nullopt;
    if (plain.empty() || plain == ".") return std::nullopt;
    // ",5" becomes "0.5" and, below, "5," becomes "5"; a lone separator was refused above.
    if (plain.front() == '.') plain.insert(plain.begin(), '0');
    if (plain.back() == '.') plain.pop_back();
    char* end = nullptr;
    const double value = std::strtod(plain.c_str(), &end);
    if (!end || *end != '\0' || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

std::optional<float> ParsePrice(std::string_view text, std::optional<float> emptyValue) {
    // A blank field yields emptyValue without a limit check; by default that is the same empty
    // result as a refusal. A lone euro sign is not blank and is refused.
    if (Trim(text).empty()) return emptyValue;
    auto v = ParseTypedNumber(text);
    if (!v || *v > kMaxPrice) return std::nullopt;
    // Cents are what a price has; 12.499 is 12.50.
    return static_cast<float>(std::round(*v * 100.0) / 100.0);
}

std::optional<float> ParseSizeMm(std::string_view text, std::optional<float> emptyValue) {
    if (Trim(text).empty()) return emptyValue;
    auto v = ParseTypedNumber(text);
    if (!v || *v < kMinSizeMm || *v > kMaxSizeMm) return std::nullopt;
    return static_cast<float>(*v);
}

std::string RefusedPriceText(std::string_view typed) {
    return "\"" + std::string(typed.substr(0, 40)) +
           "\" is geen geldige prijs. Vul een bedrag in euro's in van 0 tot 100.000, bijvoorbeeld 12,50. Er is niets "
           "veranderd.";
}

std::string RefusedSizeText(std::string_view typed) {
    // Quotes at most 40 bytes, so a long paste cannot swamp the message.
    return "\"" + std::string(typed.substr(0, 40)) +
           "\" is geen geldige maat. Vul een maat in millimeters in van 10 tot 10.000, bijvoorbeeld 600. Er is niets "
           "veranderd.";
}

void ReportRefused(const std::string& text) {
    Platform::Log::Info("[Planner] refused entry: " + text);
    if (Messenger* m = Messenger::Instance()) m->AddMessage("Foutmelding", text, {}, "OK");
}

}  // namespace Velto::Planner
