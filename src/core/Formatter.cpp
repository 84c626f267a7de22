/*
 * Turns amounts into euro texts and numbers into plain default texts. The currency forms reduce
 * their input to a sign, integer digits and fraction digits, then share one routine that rounds
 * and groups on the characters, so no binary arithmetic disturbs the cents. Text input goes
 * through float first and also sets a process-wide flag that is never cleared; from then on
 * DefaultNumberText writes a decimal comma.
 */
#include "core/Formatter.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace ArvoTools::Util {
namespace {
bool g_dutchDefault = false;

// digits: the integer part and at least three fraction digits of |amount|, exactly.
std::string FormatCurrency(bool negative, std::string intPart, std::string frac) {
    // Padding guarantees that the third decimal and both cents exist, even when a whole amount
    // arrives with an empty fraction.
    frac.resize(std::max<size_t>(frac.size(), 3), '0');
    // Half away from zero: look at the third decimal and whether anything follows.
    int third = frac[2] - '0';
    bool roundUp = third >= 5;
    std::string cents = intPart + frac.substr(0, 2);
    if (roundUp) {
        // The carry runs from the last cent leftwards: 9.995 gives "999", which becomes "000" and
        // then "1000", split below into "10" and "00".
        int i = static_cast<int>(cents.size()) - 1;
        while (i >= 0) {
            if (cents[static_cast<size_t>(i)] == '9') {
                cents[static_cast<size_t>(i)] = '0';
                --i;
            } else {
                ++cents[static_cast<size_t>(i)];
                break;
            }
        }
        if (i < 0) cents.insert(cents.begin(), '1');
    }
    std::string whole = cents.substr(0, cents.size() - 2);
    std::string dec = cents.substr(cents.size() - 2);
    // An empty or all-zero integer part becomes a single "0", which the zero test below relies on.
    size_t nz = whole.find_first_not_of('0');
    whole = nz == std::string::npos ? "0" : whole.substr(nz);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += '.';
        grouped += whole[i];
    }
    std::string body = "€" + grouped + "," + dec;
    // An amount that rounds to zero (-0.001, a negative zero) is no debt: "€0,00", never "(€0,00)".
    bool zero = grouped == "0" && dec == "00";
    return negative && !zero ? "(" + body + ")" : body;
}

std::string FormatExact(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-∞" : "∞";
    bool negative = std::signbit(value);
    // A double's exact decimal expansion is finite; glibc prints it exactly.
    char buf[1200];
    // The only caller widens a float, so at most 39 integer digits, the point and 1100 decimals
    // fit the buffer.
    std::snprintf(buf, sizeof buf, "%.1100f", std::fabs(value));
    std::string s(buf);
    auto dot = s.find('.');
    return FormatCurrency(negative, s.substr(0, dot), s.substr(dot + 1));
}
}  // namespace

std::string Formatter::ToDutchCurrencyString(std::string_view text) {
    float amount = 0;
    bool ok = !text.empty();
    int points = 0, digits = 0;
    for (char c : text) {
        if (c == '.') {
            ++points;
        } else if (c >= '0' && c <= '9') {
            ++digits;
        } else {
            ok = false;
        }
    }
    ok = ok && points <= 1 && digits > 0;
    if (ok) amount = std::strtof(std::string(text).c_str(), nullptr);
    if (!std::isfinite(amount)) amount = 0;
    // Set even when the text was rejected and counted as 0.
    g_dutchDefault = true;
    return ToDutchCurrencyString(amount);
}

std::string Formatter::ToDutchCurrencyString(float amount) { return FormatExact(static_cast<double>(amount)); }

std::string Formatter::ToDutchCurrencyString(const Platform::Decimal& amount) {
    std::string s = amount.ToString();
    bool negative = !s.empty() && s[0] == '-';
    if (negative) s.erase(0, 1);
    auto dot = s.find('.');
    std::string intPart = dot == std::string::npos ? s : s.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
    return FormatCurrency(negative, intPart, frac);
}

bool Formatter::DutchDefaultCulture() { return g_dutchDefault; }

std::string Formatter::DefaultNumberText(double value) {
    if (value == 0) value = 0;  // -0 is written as 0: texts made from numbers serve as keys
    char buf[64];
    // Tries the fewest digits first; 17 significant digits restore any finite double. The comma
    // goes in only afterwards, because strtod must read the text back with a point.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, value);
        if (std::strtod(buf, nullptr) == value) break;
    }
    std::string s(buf);
    if (g_dutchDefault)
        for (char& c : s)
            if (c == '.') c = ',';
    return s;
}

}  // namespace ArvoTools::Util
