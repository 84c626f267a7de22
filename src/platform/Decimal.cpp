#include "platform/Decimal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Platform {
namespace {
constexpr int64_t kPow10[19] = {1,
                                10,
                                100,
                                1000,
                                10000,
                                100000,
                                1000000,
                                10000000,
                                100000000,
                                1000000000,
                                10000000000LL,
                                100000000000LL,
                                1000000000000LL,
                                10000000000000LL,
                                100000000000000LL,
                                1000000000000000LL,
                                10000000000000000LL,
                                100000000000000000LL,
                                1000000000000000000LL};
}

// Accepts the whole text or nothing. "1.5e3" reads as mantissa 15, scale 1, exponent 3; the scale
// becomes -2, and two multiplications by ten give 1500 with scale 0.
std::optional<Decimal> Decimal::Parse(std::string_view t) {
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    __int128 m = 0;
    int scale = 0, digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            // Checked before the next digit: from at most 9e17, one more digit still fits in
            // int64_t.
            if (m > (__int128)9e17) return std::nullopt;  // too many digits to keep exact
            m = m * 10 + (c - '0');
            ++digits;
            if (point) ++scale;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    int exp = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) eneg = t[i++] == '-';
        size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9' && exp < 100) exp = exp * 10 + (t[i++] - '0');
        if (i == start) return std::nullopt;
        if (eneg) exp = -exp;
    }
    if (i != t.size()) return std::nullopt;
    scale -= exp;
    // A negative scale can't be stored, so it moves into the mantissa; checking each step stops
    // before the 128-bit value could overflow.
    while (scale < 0) {
        m *= 10;
        ++scale;
        if (m > (__int128)INT64_MAX) return std::nullopt;
    }
    while (scale > 18) {
        m /= 10;  // beyond what prices need; truncate
        --scale;
    }
    if (m > (__int128)INT64_MAX) return std::nullopt;
    int64_t mm = static_cast<int64_t>(m);
    return Decimal(neg ? -mm : mm, static_cast<uint8_t>(scale));
}

// Non-finite values, and those too large for Parse such as 1e300, become a default Decimal rather
// than an error.
Decimal Decimal::FromDouble(double v) {
    if (!std::isfinite(v)) return Decimal();
    char buf[64];
    // 15 significant digits round-trip every short decimal a JSON writer produces.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    auto d = Parse(buf);
    return d ? *d : Decimal();
}

double Decimal::ToDouble() const { return static_cast<double>(mantissa) / static_cast<double>(kPow10[scale]); }

std::string Decimal::ToString() const {
    int64_t m = mantissa;
    int s = scale;
    // Trailing zeros go first, so 1500 with scale 3 prints as "1.5".
    while (s > 0 && m % 10 == 0) {
        m /= 10;
        --s;
    }
    bool neg = m < 0;
    // Adding one before negating keeps the smallest int64_t from overflowing.
    uint64_t a = neg ? static_cast<uint64_t>(-(m + 1)) + 1 : static_cast<uint64_t>(m);
    std::string digits = std::to_string(a);
    std::string out = neg ? "-" : "";
    size_t sc = static_cast<size_t>(s);
    if (sc == 0) {
        out += digits;
    } else {
        // Pads so that a digit stands before the point: 5 with scale 3 becomes "0005", then
        // "0.005".
        if (digits.size() <= sc) digits = std::string(sc - digits.size() + 1, '0') + digits;
        out += digits.substr(0, digits.size() - sc);
        out += '.';
        out += digits.substr(digits.size() - sc);
    }
    return out;
}

int Decimal::Compare(const Decimal& o) const {
    __int128 a = mantissa, b = o.mantissa;
    // Only the side with fewer places is scaled up, so 1.5 and 1.50 both become 150 and compare
    // equal. With scales up to 18 the products fit in 128 bits.
    for (int s = scale; s < o.scale; ++s) a *= 10;
    for (int s = o.scale; s < scale; ++s) b *= 10;
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace Platform
