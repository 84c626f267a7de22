#pragma once
// The JSON layer under every record: parsing with a nesting limit, tolerant member
// readers, the shared vector forms and a writer with stable number forms.
//
// Numbers written or read as text (prices, "connectionRange", "extraPrice") use one fixed
// culture: a point as decimal separator and no exponent when written, as the backend's
// JSON does. Nothing here depends on the device's language.
//
// Readers never throw: a missing member, a JSON null or a value of the wrong kind gives
// nothing, and the record decides what that means.
#include <boost/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Decimal.h"
#include "platform/Math.h"

namespace Velto::Data {

// A record or an error text, never both. Parse entry points return this.
template <class T>
class ParseResult {
public:
    static ParseResult Success(T value) {
        ParseResult r;
        r.value_.emplace(std::move(value));
        return r;
    }
    static ParseResult Failure(std::string error) {
        ParseResult r;
        r.error_ = std::move(error);
        return r;
    }
    bool Ok() const { return value_.has_value(); }
    explicit operator bool() const { return Ok(); }
    const T& Value() const& { return *value_; }
    T& Value() & { return *value_; }
    T&& Value() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    const T& operator*() const& { return *value_; }
    T& operator*() & { return *value_; }
    const std::string& Error() const { return error_; }

private:
    std::optional<T> value_;
    std::string error_;
};

namespace Json {

namespace bj = boost::json;

constexpr unsigned kMaxDepth = 64;

// Parses one JSON text with the nesting limit; on failure gives nothing and an error text.
// The value lives in the given storage (the default heap when none is given).
std::optional<bj::value> ParseText(std::string_view text, std::string& error, bj::storage_ptr storage = {});

// First block size of the scratch storage (a bj::monotonic_resource) in which a record's
// text entry point parses: one growing block instead of an allocation per string, array and
// object, dropped as a whole when the record is read. Records copy what they keep.
inline std::size_t ScratchSize(std::string_view text) { return text.size() * 2 + 1024; }

// As ParseText, and the result must be an object; a failure is logged once as
// "[where] error".
std::optional<bj::value> ParseObjectText(std::string_view text, std::string_view where, std::string& error,
                                         bj::storage_ptr storage = {});

// Logs a refused text once, as "[where] error".
void LogParseFailure(std::string_view where, std::string_view error);

// The failure of a record entry point, logged as "[where] error".
template <class T>
ParseResult<T> Refuse(std::string_view where, std::string error) {
    LogParseFailure(where, error);
    return ParseResult<T>::Failure(std::move(error));
}

// A record's text entry point: parses the text in scratch storage (see ScratchSize) and
// gives read(value). A text that is no JSON is logged as "[where] error" and gives the
// failure (for an optional record, nothing); read decides about a value of the wrong kind.
template <class Read>
auto ParseRecordText(std::string_view text, std::string_view where, Read&& read)
    -> decltype(read(std::declval<const bj::value&>())) {
    using Result = decltype(read(std::declval<const bj::value&>()));
    std::string error;
    bj::monotonic_resource scratch(ScratchSize(text));
    auto json = ParseText(text, error, &scratch);
    if (!json) {
        LogParseFailure(where, error);
        if constexpr (requires { Result::Failure(std::move(error)); })
            return Result::Failure(std::move(error));
        else
            return Result{};
    }
    return read(*json);
}

// The member of an object, or null when the value is no object or lacks the member.
const bj::value* Member(const bj::value& object, std::string_view key);
const bj::value* Member(const bj::value* object, std::string_view key);
// True when the member is missing or JSON null.
bool IsMissing(const bj::value* value);

// A string member; numbers and booleans give their JSON text; anything else gives nothing.
std::optional<std::string> String(const bj::value* value);
// String() or the empty text.
std::string StringOr(const bj::value* value, std::string_view fallback = {});
// A finite number, from a JSON number or from a text holding one with a point decimal
// separator (surrounding white space allowed). Texts like "NaN" or "1e999" give nothing.
std::optional<double> Number(const bj::value* value);
// Number() converted to float; values outside the float range give nothing.
std::optional<float> Float(const bj::value* value);
// A JSON boolean, or the texts "true"/"false" in any letter case.
std::optional<bool> Bool(const bj::value* value);

// Parses a text as a float: white space, a sign, a decimal point and an exponent are
// allowed, nothing else (no group separators, no decimal comma).
std::optional<float> ParseFloatText(std::string_view text);

// A price text in the fixed culture of all prices: "." is the decimal separator and ","
// groups thousands (only between groups of three digits, so "12,50" is refused rather
// than read as 1250); white space around and a leading or trailing sign are allowed.
std::optional<Platform::Decimal> ParsePriceText(std::string_view text);

// Shortest text that reads back as the same float, in fixed notation with a point.
std::string FormatFloat(float value);
// The same for a double.
std::string FormatDouble(double value);
// One decimal, halves away from zero, point separator: "(0.5, 0.0, 1.2)" style components.
std::string FormatOneDecimal(float value);
// "(x, y, z)" with one decimal each.
std::string FormatVectorOneDecimal(const Platform::Vector3& v);

// Rounds to the given number of decimals, halves to the even neighbour.
double RoundHalfEven(double value, int decimals);

// A JSON number that is written as the float's shortest text (0.1f is written 0.1).
bj::value FloatValue(float value);

// Writes JSON text. Doubles are written in fixed notation with the fewest digits that
// read back the same value; non-finite numbers, which a record never holds, as 0.
std::string WriteCompact(const bj::value& value);
// Two-space indentation, one member or element per line.
std::string WriteIndented(const bj::value& value);

}  // namespace Json

// The shared vector forms of the records ("X"/"Y"/"Z", "W"/"H"/"D", floor-plan "X"/"Y").
namespace VeltoExtensions {

namespace bj = boost::json;

// "try" reading: false and the zero vector on any fault.
bool TryReadVector3(const bj::value* token, Platform::Vector3& out);
bool TryReadDimensions(const bj::value* token, Platform::Vector3& out);
// Plain dimensions reading: the zero vector when any member is missing.
Platform::Vector3 ReadDimensions(const bj::value* token);
// As TryReadVector3, each component rounded to the given decimals (halves to even).
bool TryReadRoundedVector3(const bj::value* token, int decimals, Platform::Vector3& out);
bool TryReadPoint2(const bj::value* token, Platform::Vector2& out);

// Written forms, each component rounded to 4 decimals (halves to even).
bj::object Vector3ToJson(const Platform::Vector3& v);
bj::object DimensionsToJson(const Platform::Vector3& v);

}  // namespace VeltoExtensions

}  // namespace Velto::Data
