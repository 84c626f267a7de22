#pragma once
// What a planner types: prices in euros and sizes in millimetres. Both are outside input: a
// decimal comma and a decimal point are the same ("12,50" and "12.50" are 12.5), dots before a
// comma group thousands ("1.234,50"), spaces around the number and a leading euro sign are
// ignored; anything else (letters, a sign, two separators, a number beyond the limits) is refused
// and the caller changes nothing. The Dutch refusal texts are here so every screen says the same.
#include <optional>
#include <string>
#include <string_view>

namespace Velto::Planner {

// The highest price a planner may give one choice (euros) and the sizes a product may be given
// (millimetres): beyond them a typing slip is far more likely than a real product.
inline constexpr double kMaxPrice = 100000.0;
inline constexpr double kMinSizeMm = 10.0;
inline constexpr double kMaxSizeMm = 10000.0;

// A non-negative number in Dutch or English decimal notation; nothing for anything else.
std::optional<double> ParseTypedNumber(std::string_view text);
// A price from 0 up to kMaxPrice. An empty answer is `emptyValue` when one is given.
std::optional<float> ParsePrice(std::string_view text, std::optional<float> emptyValue = std::nullopt);
// A size from kMinSizeMm up to kMaxSizeMm. An empty answer is `emptyValue` when one is given.
std::optional<float> ParseSizeMm(std::string_view text, std::optional<float> emptyValue = std::nullopt);

// The messages for a refused entry (header "Foutmelding", button "OK").
std::string RefusedPriceText(std::string_view typed);
std::string RefusedSizeText(std::string_view typed);
// Shows the message through the Messenger (a log line when the scene has none).
void ReportRefused(const std::string& text);

}  // namespace Velto::Planner
