#pragma once
// Amounts in euros the Dutch way: "€1.234,50", negatives in parentheses "(€12,50)".
// Two decimals, rounded half away from zero on the exact value of the amount.
#include <string>
#include <string_view>

#include "platform/Decimal.h"

namespace ArvoTools::Util {

class Formatter {
public:
    // Parses digits with at most one '.' (nothing else; anything else counts as 0),
    // and from then on makes default number texts of the process use the decimal comma.
    static std::string ToDutchCurrencyString(std::string_view text);
    static std::string ToDutchCurrencyString(float amount);
    static std::string ToDutchCurrencyString(const Platform::Decimal& amount);

    // Whether the text form has installed the Dutch number format as the default.
    static bool DutchDefaultCulture();
    // A number written with the process's default number format ("1.5" or, once
    // the Dutch format is installed, "1,5"), shortest round-trip form.
    static std::string DefaultNumberText(double value);
};

}  // namespace ArvoTools::Util
