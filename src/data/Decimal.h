#pragma once
// An exact decimal amount (catalogue prices): an integer count of units of 10^-Scale.
// Keeps the digits the backend sent ("1234.50" stays 123450 at scale 2).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Velto::Data {

class Decimal {
public:
    constexpr Decimal() = default;
    constexpr Decimal(std::int64_t units, int scale) : units_(units), scale_(scale) {}
    static constexpr Decimal FromInteger(std::int64_t value) { return Decimal(value, 0); }

    // The fixed culture of all prices: "." decimal point and "," group separator between
    // groups of three digits; white space around, a leading or trailing sign. A text with
    // a misplaced group separator ("12,50") is rejected instead of being read as 1250.
    static std::optional<Decimal> Parse(std::string_view text);

    std::int64_t Units() const { return units_; }
    int Scale() const { return scale_; }
    double ToDouble() const;
    // Plain digits with a point, as many decimals as the scale: "1234.50", "-1".
    std::string ToString() const;

    friend bool operator==(const Decimal& a, const Decimal& b);

private:
    std::int64_t units_ = 0;
    int scale_ = 0;
};

}  // namespace Velto::Data
