#pragma once
// An exact decimal amount: mantissa × 10^-scale. Enough for prices (18 digits).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

struct Decimal {
    int64_t mantissa = 0;
    uint8_t scale = 0;  // digits after the point, 0..18

    constexpr Decimal() = default;
    constexpr Decimal(int64_t m, uint8_t s) : mantissa(m), scale(s) {}
    static constexpr Decimal FromInt(int64_t v) { return Decimal(v, 0); }

    // Plain text with a point as separator and an optional leading minus:
    // "12", "-3.50", "0.125". Exponents are taken too ("1e3"), as JSON numbers may have them.
    static std::optional<Decimal> Parse(std::string_view text);
    // Exact for any double that is itself a short decimal (JSON numbers such as 12.95).
    static Decimal FromDouble(double v);
    double ToDouble() const;
    // Shortest text with the point as separator ("12.5", "-1", "0.125").
    std::string ToString() const;
    bool IsNegative() const { return mantissa < 0; }

    friend bool operator==(const Decimal& a, const Decimal& b) { return a.Compare(b) == 0; }
    friend bool operator<(const Decimal& a, const Decimal& b) { return a.Compare(b) < 0; }
    int Compare(const Decimal& other) const;
};

}  // namespace Platform
