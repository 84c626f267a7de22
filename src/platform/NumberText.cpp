#include "platform/NumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace Platform {

bool AppendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) return false;
    if (value == 0) value = 0;  // -0 is written as 0
    char buffer[400];           // fixed notation of the largest double needs 309 digits
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return false;
    out.append(buffer, end);
    return true;
}

}  // namespace Platform
