/*
 * Reads and writes JSON on top of Boost.JSON and turns loosely typed members into C++ values. Text
 * enters through ParseText, members are found with Member and converted by String, Number, Float
 * or Bool; a null pointer passes through each of these, so a chain of lookups needs one check at
 * its end. Output goes through one recursive Write, which the compact and the indented form share
 * and which takes its number text from FormatDouble. The price and float text functions work on
 * plain text without a JSON value. The vector functions at the end build on Member, Float and
 * RoundHalfEven.
 */
#include "data/Json.h"

#include "platform/NumberText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/Log.h"

namespace Velto::Data {
namespace Json {
namespace {

// The result is a view into the caller's text, so it lives no longer than that text. The set of
// white space is spelled out here instead of using isspace, which depends on the locale.
std::string_view Trim(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A signed decimal number with optional exponent, the whole text; from_chars takes no '+'.
std::optional<double> ParseDoubleText(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return std::nullopt;  // also keeps "inf", "nan" and a second sign out
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so the end check is what refuses
    // "12abc". A text such as "1e999" comes back with a range error in ec.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

void WriteString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        // char may be signed; without the cast a UTF-8 byte would be negative and fall into the
        // "below 0x20" branch.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xf];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void Indent(std::string& out, int level) { out.append(static_cast<size_t>(level) * 2, ' '); }

// level is the depth of the value itself: children are indented at level + 1 and the closing
// bracket at level. The caller has already placed the cursor, so a value never indents its own
// first line. For values from ParseText the recursion is bounded by kMaxDepth.
void Write(std::string& out, const bj::value& value, bool indented, int level) {
    switch (value.kind()) {
        case bj::kind::null: out += "null"; break;
        case bj::kind::bool_: out += value.get_bool() ? "true" : "false"; break;
        case bj::kind::int64: out += std::to_string(value.get_int64()); break;
        case bj::kind::uint64: out += std::to_string(value.get_uint64()); break;
        case bj::kind::double_: out += FormatDouble(value.get_double()); break;
        case bj::kind::string: WriteString(out, value.get_string()); break;
        case bj::kind::array: {
            const auto& array = value.get_array();
            // Without this case an empty array would be split over two lines in the indented form.
            if (array.empty()) {
                out += "[]";
                break;
            }
            out += '[';
            bool first = true;
            for (const auto& element : array) {
                if (!first) out += ',';
                first = false;
                if (indented) {
                    out += '\n';
                    Indent(out, level + 1);
                }
                Write(out, element, indented, level + 1);
            }
            if (indented) {
                out += '\n';
                Indent(out, level);
            }
            out += ']';
            break;
        }
        case bj::kind::object: {
            const auto& object = value.get_object();
            if (object.empty()) {
                out += "{}";
                break;
            }
            out += '{';
            bool first = true;
            for (const auto& member : object) {
                if (!first) out += ',';
                first = false;
                if (indented) {
                    out += '\n';
                    Indent(out, level + 1);
                }
                WriteString(out, member.key());
                out += indented ? ": " : ":";
                Write(out, member.value(), indented, level + 1);
            }
            if (indented) {
                out += '\n';
                Indent(out, level);
            }
            out += '}';
            break;
        }
    }
}

}  // namespace

// error is written only on failure. The returned value keeps its memory in the given storage, so a
// caller that passes a scratch resource must drop the value before the resource goes.
std::optional<bj::value> ParseText(std::string_view text, std::string& error, bj::storage_ptr storage) {
    bj::parse_options options;
    options.max_depth = kMaxDepth;
    bj::error_code ec;
    // The overload with an error code reports bad syntax through ec instead of throwing; nesting
    // beyond max_depth ends up there too.
    bj::value value = bj::parse(bj::string_view(text.data(), text.size()), ec, std::move(storage), options);
    if (ec) {
        error = "invalid JSON: " + ec.message();
        return std::nullopt;
    }
    return value;
}

std::optional<bj::value> ParseObjectText(std::string_view text, std::string_view where, std::string& error,
                                         bj::storage_ptr storage) {
    auto json = ParseText(text, error, std::move(storage));
    if (json && !json->is_object()) {
        json.reset();
        error = "no JSON object";
    }
    // Both failures, bad syntax and a value that is no object, are logged here, so callers return
    // the error without logging it again.
    if (!json) LogParseFailure(where, error);
    return json;
}

void LogParseFailure(std::string_view where, std::string_view error) {
    std::string line(1, '[');
    line.append(where).append("] ").append(error);
    Platform::Log::Warning(line);
}

// The pointer refers into the object and is valid only while that object lives unchanged.
const bj::value* Member(const bj::value& object, std::string_view key) {
    const auto* o = object.if_object();
    return o ? o->if_contains(bj::string_view(key.data(), key.size())) : nullptr;
}

// Passing null on lets lookups be nested, as in Member(Member(json, "a"), "b"), without a check in
// between.
const bj::value* Member(const bj::value* object, std::string_view key) {
    return object ? Member(*object, key) : nullptr;
}

bool IsMissing(const bj::value* value) { return value == nullptr || value->is_null(); }

std::optional<std::string> String(const bj::value* value) {
    if (!value) return std::nullopt;
    switch (value->kind()) {
        case bj::kind::string: return std::string(value->get_string());
        case bj::kind::bool_:
        case bj::kind::int64:
        case bj::kind::uint64:
        // Scalars take the same path as written JSON, so the number 12 and the text "12" both give
        // "12". JSON null, arrays and objects give nothing.
        case bj::kind::double_: return WriteCompact(*value);
        default: return std::nullopt;
    }
}

// The fallback replaces only a value String cannot read; a member that holds an empty string stays
// empty.
std::string StringOr(const bj::value* value, std::string_view fallback) {
    auto text = String(value);
    return text ? std::move(*text) : std::string(fallback);
}

std::optional<double> Number(const bj::value* value) {
    if (!value) return std::nullopt;
    switch (value->kind()) {
        case bj::kind::int64: return static_cast<double>(value->get_int64());
        // Integers above 2^53 may lose their last digits here: 9007199254740993 becomes
        // 9007199254740992.
        case bj::kind::uint64: return static_cast<double>(value->get_uint64());
        case bj::kind::double_: {
            double d = value->get_double();
            if (!std::isfinite(d)) return std::nullopt;
            return d;
        }
        case bj::kind::string: {
            const auto& s = value->get_string();
            return ParseDoubleText(std::string_view(s.data(), s.size()));
        }
        default: return std::nullopt;
    }
}

// The range is checked before the cast because converting a double outside the float range is
// undefined behaviour. Very small values are accepted: 1e-60 becomes 0.
std::optional<float> Float(const bj::value* value) {
    auto d = Number(value);
    if (!d || std::fabs(*d) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
    return static_cast<float>(*d);
}

// Texts are trimmed and lowered first, so " TRUE " reads as true. The numbers 0 and 1 are no
// booleans and give nothing.
std::optional<bool> Bool(const bj::value* value) {
    if (!value) return std::nullopt;
    if (value->is_bool()) return value->get_bool();
    if (value->is_string()) {
        std::string text(value->get_string());
        for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto trimmed = Trim(text);
        if (trimmed == "true") return true;
        if (trimmed == "false") return false;
    }
    return std::nullopt;
}

std::optional<float> ParseFloatText(std::string_view text) {
    auto d = ParseDoubleText(text);
    if (!d || std::fabs(*d) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
    return static_cast<float>(*d);
}

// Rebuilds the price as a plain text without separators and leaves the conversion to
// Platform::Decimal. "1,234.50-" loses its trailing sign, splits into "1,234" and ".50", and
// reaches the decimal parser as "-1234.50". Only one sign is taken off, so in "-5-" the second one
// fails the digit check.
std::optional<Platform::Decimal> ParsePriceText(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text = Trim(text.substr(1));
    } else if (!text.empty() && (text.back() == '-' || text.back() == '+')) {
        negative = text.back() == '-';
        text = Trim(text.substr(0, text.size() - 1));
    }
    std::string_view integerPart = text.substr(0, text.find('.'));
    // The fraction keeps its leading point, and is empty when the text has none. Only the integer
    // part is checked for groups, so a comma after the point is refused by the digit check below.
    std::string_view fractionPart = integerPart.size() < text.size() ? text.substr(integerPart.size()) : "";
    std::string plain = negative ? "-" : "";
    if (integerPart.find(',') != std::string_view::npos) {
        size_t group = 0;
        bool first = true;
        for (char c : integerPart) {
            if (c == ',') {
                // The first group may hold one to three digits, later ones exactly three.
                // "1234,567" fails at its comma because the first group has four, and "1,23,456"
                // at the second because that group has two.
                if (group == 0 || (first && group > 3) || (!first && group != 3)) return std::nullopt;
                first = false;
                group = 0;
            } else {
                plain += c;
                ++group;
            }
        }
        // The last group has no comma after it, so it is checked here: "12,50" passes the loop
        // with two digits left over and is refused.
        if (group != 3) return std::nullopt;
    } else {
        plain += integerPart;
    }
    plain += fractionPart;
    // Digits and one point only: no exponent in a price text.
    for (char c : plain.substr(negative ? 1 : 0))
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return std::nullopt;
    // The loop above looks at single characters only; an empty text or a repeated point is left
    // for this call to judge.
    return Platform::Decimal::Parse(plain);
}

std::string FormatFloat(float value) {
    if (!std::isfinite(value)) return "0";
    if (value == 0) value = 0;  // -0 is written as 0
    char buffer[64];
    // Without a precision to_chars gives the fewest digits that read back the same float. The
    // largest float takes 39 digits in fixed notation, so the buffer has room to spare.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

std::string FormatDouble(double value) {
    std::string text;
    // The fallback keeps Write producing a valid JSON number even when the value has no JSON form,
    // such as infinity.
    if (!Platform::AppendJsonNumber(text, value)) return "0";
    return text;
}

// Works on a whole count of tenths: 0.25 scales to 2.5, rounds to 3 and gives "0.3"; -1.25 scales
// to -12.5, rounds to -13 and gives "-1.3". The sign is put in front separately because the
// division and remainder run on the absolute count.
std::string FormatOneDecimal(float value) {
    if (!std::isfinite(value)) return "0.0";
    // A float times ten is exact in a double, so round() sees true halves.
    double scaled = static_cast<double>(value) * 10.0;
    // llround is undefined for results outside long long, so large values are printed directly. A
    // float of this size has no fraction, so no half can be rounded differently here.
    if (std::fabs(scaled) >= 1e17) {
        char buffer[64];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                       std::chars_format::fixed, 1);
        return ec == std::errc() ? std::string(buffer, end) : std::string("0.0");
    }
    long long tenths = std::llabs(std::llround(scaled));
    // No sign on a zero: -0 and -0.04 are the same place as 0, and ids are made of this text.
    std::string text = std::signbit(value) && tenths != 0 ? "-" : "";
    text += std::to_string(tenths / 10);
    text += '.';
    text += static_cast<char>('0' + tenths % 10);
    return text;
}

std::string FormatVectorOneDecimal(const Platform::Vector3& v) {
    std::string text(1, '(');
    text.append(FormatOneDecimal(v.x)).append(", ").append(FormatOneDecimal(v.y)).append(", ");
    text.append(FormatOneDecimal(v.z)).append(")");
    return text;
}

// Scales, rounds to a whole number and scales back. With two decimals 0.125 becomes 12.5, then 12,
// so 0.12, while 0.375 becomes 37.5, then 38, so 0.38. A small negative input can come back as -0.
double RoundHalfEven(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    double scale = std::pow(10.0, decimals);
    double scaled = value * scale;
    if (std::fabs(scaled) >= 4503599627370496.0) return value;  // 2^52: no fraction left
    return std::nearbyint(scaled) / scale;  // the default rounding mode sends halves to even
}

// Goes through text because widening 0.1f directly gives about 0.100000001490116, which would be
// written with all those digits. Reading "0.1" back gives the double nearest to 0.1. A non-finite
// float becomes 0 through FormatFloat.
bj::value FloatValue(float value) {
    std::string text = FormatFloat(value);
    double d = 0;
    std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::fixed);
    return bj::value(d);
}

std::string WriteCompact(const bj::value& value) {
    std::string out;
    Write(out, value, false, 0);
    return out;
}

std::string WriteIndented(const bj::value& value) {
    std::string out;
    Write(out, value, true, 0);
    return out;
}

}  // namespace Json

namespace VeltoExtensions {
namespace {

// out is zeroed first and set only when all three members have been read, so a failure never
// leaves a half-filled vector. A null token fails in the same way, through Member.
bool TryRead3(const bj::value* token, const char* a, const char* b, const char* c, Platform::Vector3& out) {
    out = Platform::Vector3(0.0f);
    auto x = Json::Float(Json::Member(token, a));
    auto y = Json::Float(Json::Member(token, b));
    auto z = Json::Float(Json::Member(token, c));
    if (!x || !y || !z) return false;
    out = Platform::Vector3(*x, *y, *z);
    return true;
}

// Adding 0.0 turns -0 into 0: -0.00001 rounds to -0 at four decimals and would otherwise carry its
// sign into the written JSON.
double Rounded4(float component) { return Json::RoundHalfEven(static_cast<double>(component), 4) + 0.0; }

// A Boost.JSON object keeps insertion order, so the order of these assignments is the order of the
// members in the written text.
bj::object Write3(const Platform::Vector3& v, const char* a, const char* b, const char* c) {
    bj::object o;
    o[a] = Rounded4(v.x);
    o[b] = Rounded4(v.y);
    o[c] = Rounded4(v.z);
    return o;
}

}  // namespace

bool TryReadVector3(const bj::value* token, Platform::Vector3& out) { return TryRead3(token, "X", "Y", "Z", out); }

bool TryReadDimensions(const bj::value* token, Platform::Vector3& out) {
    return TryRead3(token, "W", "H", "D", out);
}

Platform::Vector3 ReadDimensions(const bj::value* token) {
    Platform::Vector3 v;
    // The result can be ignored because a failed read has already set v to zero.
    TryReadDimensions(token, v);
    return v;
}

// A failed read leaves the zero vector unrounded. The rounding runs in double and is narrowed at
// the end: 1.239 at two decimals becomes 1.24.
bool TryReadRoundedVector3(const bj::value* token, int decimals, Platform::Vector3& out) {
    if (!TryReadVector3(token, out)) return false;
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<float>(Json::RoundHalfEven(static_cast<double>(out[i]), decimals));
    return true;
}

// Same contract as TryRead3: zero on failure, both members or none.
bool TryReadPoint2(const bj::value* token, Platform::Vector2& out) {
    out = Platform::Vector2(0.0f);
    auto x = Json::Float(Json::Member(token, "X"));
    auto y = Json::Float(Json::Member(token, "Y"));
    if (!x || !y) return false;
    out = Platform::Vector2(*x, *y);
    return true;
}

bj::object Vector3ToJson(const Platform::Vector3& v) { return Write3(v, "X", "Y", "Z"); }
bj::object DimensionsToJson(const Platform::Vector3& v) { return Write3(v, "W", "H", "D"); }

}  // namespace VeltoExtensions
}  // namespace Velto::Data
