/*
 * Reads, prints and compares decimal numbers held as a whole number of units plus a count of
 * decimals, so "12.34" is 1234 units at scale 2. Parse keeps the scale as written, and ToString
 * gives it back: "1.50" stays "1.50". Equality first brings both sides to one scale, so 1.50
 * equals 1.5.
 */
#include "data/Decimal.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace Velto::Data {
namespace {

constexpr int kMaxScale = 18;

// The cast matters: std::isspace is undefined for a negative char, which non-ASCII text can
// contain.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Both at one scale; 18 decimals of an int64 times 10^18 still fit in 128 bits.
void Align(const Decimal& a, const Decimal& b, __int128& ua, __int128& ub) {
    ua = a.Units();
    ub = b.Units();
    // At most one of the two loops runs, raising the side with fewer decimals: 1.5 against 1.50
    // turns 15 into 150.
    for (int s = a.Scale(); s < b.Scale(); ++s) ua *= 10;
    for (int s = b.Scale(); s < a.Scale(); ++s) ub *= 10;
}

}  // namespace

std::optional<Decimal> Decimal::Parse(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    bool negative = false;
    bool signSeen = false;
    // One sign is taken, in front or behind, so "-5" and "5-" are both minus five. In "-5-" the
    // second sign stays in the text and fails the digit check.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        signSeen = true;
        text.remove_prefix(1);
    } else if (!text.empty() && (text.back() == '-' || text.back() == '+')) {
        negative = text.back() == '-';
        signSeen = true;
        text.remove_suffix(1);
    }
    // Allows space between sign and number, as in "- 5".
    if (signSeen) {
        while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
        while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    }
    if (text.empty()) return std::nullopt;

    std::string_view integerPart = text;
    std::string_view fractionPart;
    bool hasPoint = false;
    // Splits at the first point; a second one lands in the fraction and is refused there as a
    // non-digit.
    if (auto point = text.find('.'); point != std::string_view::npos) {
        hasPoint = true;
        integerPart = text.substr(0, point);
        fractionPart = text.substr(point + 1);
    }
    // A lone "." is refused, while ".5" and "5." both pass.
    if (integerPart.empty() && fractionPart.empty()) return std::nullopt;

    // Group separators only between groups of exactly three digits after the first.
    std::string digits;
    if (integerPart.find(',') != std::string_view::npos) {
        size_t groupLength = 0;
        bool firstGroup = true;
        for (char c : integerPart) {
            if (c == ',') {
                if (groupLength == 0 || (firstGroup && groupLength > 3) || (!firstGroup && groupLength != 3))
                    return std::nullopt;
                firstGroup = false;
                groupLength = 0;
            } else if (IsDigit(c)) {
                digits += c;
                ++groupLength;
            } else {
                return std::nullopt;
            }
        }
        // The last group has no comma after it, so it is checked here: "1,234" passes and "12,34"
        // does not.
        if (groupLength != 3) return std::nullopt;
    } else {
        for (char c : integerPart) {
            if (!IsDigit(c)) return std::nullopt;
            digits += c;
        }
    }
    for (char c : fractionPart)
        if (!IsDigit(c)) return std::nullopt;
    if (hasPoint && digits.empty() && fractionPart.empty()) return std::nullopt;
    if (fractionPart.size() > static_cast<size_t>(kMaxScale)) return std::nullopt;

    // Integer and fraction digits run into one number, checked after each digit so the 128-bit
    // value cannot overflow. The limit applies before the sign, which makes negating the result
    // safe from overflow too.
    __int128 units = 0;
    constexpr __int128 kLimit = std::numeric_limits<std::int64_t>::max();
    for (char c : digits) {
        units = units * 10 + (c - '0');
        if (units > kLimit) return std::nullopt;
    }
    for (char c : fractionPart) {
        units = units * 10 + (c - '0');
        if (units > kLimit) return std::nullopt;
    }
    auto value = static_cast<std::int64_t>(units);
    return Decimal(negative ? -value : value, static_cast<int>(fractionPart.size()));
}

// The result may be rounded, since a double cannot hold 0.1 exactly.
double Decimal::ToDouble() const { return static_cast<double>(units_) / std::pow(10.0, scale_); }

std::string Decimal::ToString() const {
    bool negative = units_ < 0;
    // Negates in unsigned arithmetic, because the lowest int64 has no positive counterpart.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(units_)
                                            : static_cast<unsigned long long>(units_);
    std::string digits = std::to_string(magnitude);
    if (scale_ > 0) {
        // Pads so that a digit remains before the point: 5 units at scale 2 become "005", then
        // "0.05".
        if (digits.size() <= static_cast<size_t>(scale_))
            digits.insert(0, static_cast<size_t>(scale_) - digits.size() + 1, '0');
        digits.insert(digits.size() - static_cast<size_t>(scale_), ".");
    }
    // The sign goes on last, so the padding above counts digits only.
    if (negative) digits.insert(digits.begin(), '-');
    return digits;
}

bool operator==(const Decimal& a, const Decimal& b) {
    __int128 ua = 0, ub = 0;
    Align(a, b, ua, ub);
    return ua == ub;
}

}  // namespace Velto::Data
