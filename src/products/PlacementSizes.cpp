/*
 * Turns typed text into millimetres and passes an accepted size to the product. Text is first
 * parsed to a number or NotANumber; the width and whole-number readers then choose between the
 * default, the value and a refusal. A refusal is logged and shown to the user before false is
 * returned.
 */
#include "products/PlacementSizes.h"

#include <charconv>
#include <cmath>

#include "core/UserNotice.h"
#include "platform/Log.h"
#include "products/Product.h"

namespace Velto::PlacementSizes {

namespace {

bool Usable(float mm) { return std::isfinite(mm) && mm > 0.0f && mm <= kMaxTypedMm; }

// Returns false so that callers can report and refuse in one statement.
bool Tell(const std::string& text) {
    Platform::Log::Info("[PlacementSizes] typed size refused: \"" + text + "\"");
    UserNotice::ShowMessage("Foutmelding", RefusedMessage(text), {}, "OK");
    return false;
}

}  // namespace

std::string RefusedMessage(const std::string& text) {
    return "\"" + text + "\" is geen geldige maat. Voer een maat in millimeters in, groter dan 0 en hoogstens 100000.";
}

Typed ReadTypedMillimetres(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    std::string number = text.substr(begin, end - begin);
    // An empty Typed is NotANumber, so blank or overlong text leads to the default size.
    if (number.empty() || number.size() > 64) return {};
    // One decimal comma without a decimal point is the Dutch way of writing the point.
    const size_t comma = number.find(',');
    if (comma != std::string::npos) {
        // Text such as "1,200.5" or "1,2,3" is ambiguous and counts as no number.
        if (number.find(',', comma + 1) != std::string::npos || number.find('.') != std::string::npos) return {};
        number[comma] = '.';
    }
    float value = 0.0f;
    const char* first = number.data();
    const char* last = first + number.size();
    // from_chars takes a minus sign but no plus sign, so the plus is stepped over.
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The ptr test rejects trailing text: "600mm" stops at the first m. The finite test rejects
    // "inf" and "nan", which from_chars accepts.
    if (ec != std::errc() || ptr != last || !std::isfinite(value)) {
        // Out of the float's range ("1e60") is a number too large to be a size.
        if (ec == std::errc::result_out_of_range && ptr == last) return {Typed::Kind::Number, HUGE_VALF};
        return {};
    }
    return {Typed::Kind::Number, value};
}

bool WidthFromText(const std::string& text, float& mm) {
    const Typed typed = ReadTypedMillimetres(text);
    if (typed.kind == Typed::Kind::NotANumber) {
        mm = kDefaultMm;
        return true;
    }
    if (!Usable(typed.value)) return false;
    mm = typed.value;
    return true;
}

bool WholeFromText(const std::string& text, float& mm) {
    const Typed typed = ReadTypedMillimetres(text);
    // Infinity skips the whole-number test, so "1e60" is refused below, while "12.5" becomes 600.
    if (typed.kind == Typed::Kind::NotANumber || (std::isfinite(typed.value) && typed.value != std::floor(typed.value))) {
        mm = kDefaultMm;
        return true;
    }
    if (!Usable(typed.value)) return false;
    mm = typed.value;
    return true;
}

bool ApplyTypedWidth(Product& product, const std::string& text) {
    float mm = 0.0f;
    if (!WidthFromText(text, mm)) return Tell(text);
    const float width = product.GetBoxSize().x;
    // Written as a negation so that NaN is refused too. A product without a box has width 0 and
    // stops here, before the division.
    if (!(width > 1e-6f)) return Tell(text);
    // The factor is passed in thousandths: 1200 mm on a box 0.6 wide gives 1.2 / 0.6 * 1000 =
    // 2000.
    if (!product.ScaleTowardsX((mm / 1000.0f) / width * 1000.0f)) return Tell(text);
    return true;
}

bool ApplyTypedSize(Product& product, const std::string& widthText, const std::string& heightText) {
    float width = 0.0f, height = 0.0f;
    if (!WholeFromText(widthText, width)) return Tell(widthText);
    // Both texts are read before the product is touched, so a bad height cannot leave a new width
    // behind.
    if (!WholeFromText(heightText, height)) return Tell(heightText);
    if (!product.ScaleTowardsXY(width, height)) return Tell(widthText + " x " + heightText);
    return true;
}

}  // namespace Velto::PlacementSizes
