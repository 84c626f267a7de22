/*
 * Pins how JSON values are read into numbers, texts, prices and vectors, and how they are written
 * back as text. Several tests run a table of cases through one function and stream the failing
 * input into the message. The readers take a pointer to a value and refuse bad input with an empty
 * optional, false or a zero vector. The writing tests compare exact texts, so a change in rounding
 * or number form shows up here.
 */
#include "data/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

using namespace Velto::Data;
namespace bj = boost::json;

namespace {

bj::value J(const std::string& text) { return bj::parse(text); }

}  // namespace

// ---- reading numbers, texts and booleans ----

TEST(JsonReaders, FloatAcceptsNumbersAndPointTextsOnly) {
    // 1e39 is finite as a double but above the float maximum of about 3.4e38, so it is refused as
    // number and as text instead of becoming infinity. Texts may carry outer spaces, a plus sign
    // or an exponent, but a decimal comma as in "1,5" gives nothing.
    struct Case {
        const char* json;
        std::optional<float> expected;
    } cases[] = {
        {"1", 1.0f},           {"-2.25", -2.25f},     {"\"0.05\"", 0.05f},  {"\" 2.5 \"", 2.5f},
        {"\"+3\"", 3.0f},      {"\"1e2\"", 100.0f},   {"\"1,5\"", std::nullopt}, {"\"NaN\"", std::nullopt},
        {"\"inf\"", std::nullopt}, {"\"-Infinity\"", std::nullopt}, {"\"--3\"", std::nullopt},
        {"\"\"", std::nullopt}, {"1e400", std::nullopt}, {"1e39", std::nullopt}, {"\"1e39\"", std::nullopt},
        {"true", std::nullopt}, {"null", std::nullopt}, {"[1]", std::nullopt}, {"{\"X\":1}", std::nullopt},
    };
    for (const auto& c : cases) {
        bj::value v = J(c.json);
        EXPECT_EQ(Json::Float(&v), c.expected) << c.json;
    }
    EXPECT_EQ(Json::Float(nullptr), std::nullopt);
}

TEST(JsonReaders, BoolAcceptsBooleansAndTheirTextsInAnyCase) {
    struct Case {
        const char* json;
        std::optional<bool> expected;
    } cases[] = {{"true", true},   {"false", false},        {"\"False\"", false}, {"\"TRUE\"", true},
                 {"1", std::nullopt}, {"\"ja\"", std::nullopt}, {"null", std::nullopt}};
    for (const auto& c : cases) {
        bj::value v = J(c.json);
        EXPECT_EQ(Json::Bool(&v), c.expected) << c.json;
    }
}

TEST(JsonReaders, StringTakesTextOfScalarsAndNothingForContainersOrNull) {
    bj::value o = J(R"({"s":"tekst","n":12,"b":true,"z":null,"a":[],"o":{}})");
    EXPECT_EQ(Json::String(Json::Member(o, "s")), "tekst");
    EXPECT_EQ(Json::String(Json::Member(o, "n")), "12");
    EXPECT_EQ(Json::String(Json::Member(o, "b")), "true");
    EXPECT_EQ(Json::String(Json::Member(o, "z")), std::nullopt);
    EXPECT_EQ(Json::String(Json::Member(o, "a")), std::nullopt);
    EXPECT_EQ(Json::String(Json::Member(o, "o")), std::nullopt);
    EXPECT_EQ(Json::String(Json::Member(o, "missing")), std::nullopt);
    bj::value array = J("[1]");
    EXPECT_EQ(Json::Member(array, "s"), nullptr);
}

TEST(JsonReaders, PriceTextUsesPointDecimalsAndRefusesMisplacedGroupSeparators) {
    // Decimal(1250, 2) is 1250 with two decimals, so 12.50. A comma counts as a group separator
    // and needs a digit before it and groups of three after it: "1,234.50" gives 1234.50, while
    // "12,50" is refused and not read as 1250. A minus may stand in front or behind, and a number
    // of 23 digits is refused rather than cut off.
    struct Case {
        const char* text;
        std::optional<Platform::Decimal> expected;
    } cases[] = {
        {"12.50", Platform::Decimal(1250, 2)},
        {"1,234.50", Platform::Decimal(123450, 2)},
        {"1,234,567", Platform::Decimal(1234567, 0)},
        {" 12.5 ", Platform::Decimal(125, 1)},
        {"-12.5", Platform::Decimal(-125, 1)},
        {"12.5-", Platform::Decimal(-125, 1)},
        {"+7", Platform::Decimal(7, 0)},
        {"12,50", std::nullopt},
        {"1,23,456", std::nullopt},
        {",123", std::nullopt},
        {"1e3", std::nullopt},
        {"12.5.1", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"NaN", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Json::ParsePriceText(c.text), c.expected) << '"' << c.text << '"';
}

// ---- parsing limits ----

TEST(JsonParse, NestingDeeperThanTheLimitIsAnError) {
    // The brackets are balanced, depth 2 gives [[]], so the extra level is the sole reason the
    // second text fails.
    auto nested = [](unsigned depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    std::string error;
    EXPECT_TRUE(Json::ParseText(nested(Json::kMaxDepth), error).has_value()) << error;
    EXPECT_FALSE(Json::ParseText(nested(Json::kMaxDepth + 1), error).has_value());
    EXPECT_FALSE(error.empty());
}

TEST(JsonParse, InvalidTextAndInvalidUtf8AreErrorsNotExceptions) {
    // The byte ff never occurs in UTF-8, and c3 must be followed by a continuation byte, which 28
    // is not. The last case passes its length of 5 because the constructor would otherwise stop at
    // the zero byte and test an unclosed string instead.
    const std::string cases[] = {"", "{", "{\"a\":1} trailing", "NaN", "{'a':1}", "\"\xff\xfe\"",
                                 std::string("{\"a\":\"\xc3\x28\"}"), std::string("\"a\0b\"", 5)};
    for (const auto& text : cases) {
        std::string error;
        EXPECT_FALSE(Json::ParseText(text, error).has_value()) << text;
        EXPECT_FALSE(error.empty());
    }
}

// ---- number forms written ----

TEST(JsonWrite, FloatsAreWrittenAsTheirShortestFixedText) {
    // 0.1f widened to a double is about 0.100000001, so the shortest text must be sought for the
    // float itself. Small values get no exponent, and NaN, for which JSON has no form, becomes 0.
    struct Case {
        float value;
        const char* text;
    } cases[] = {{0.1f, "0.1"}, {0.05f, "0.05"}, {1e-5f, "0.00001"}, {100.0f, "100"}, {-45.5f, "-45.5"},
                 {79.95f, "79.95"}, {NAN, "0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Json::FormatFloat(c.value), c.text);
        EXPECT_EQ(Json::WriteCompact(Json::FloatValue(c.value)), c.text);
    }
}

TEST(JsonWrite, OneDecimalRoundsTrueHalvesAwayFromZero) {
    // 0.25 and 1.25 are exact in binary and so are real halves; they move away from zero, unlike
    // in RoundHalfEven.
    struct Case {
        float value;
        const char* text;
    } cases[] = {{0.25f, "0.3"}, {-0.25f, "-0.3"}, {1.25f, "1.3"}, {0.04f, "0.0"}, {-0.04f, "0.0"},
                 {89.95f, "89.9"},  // the float lies just below the half
                 {90.0f, "90.0"}, {-1.5f, "-1.5"}};
    for (const auto& c : cases) EXPECT_EQ(Json::FormatOneDecimal(c.value), c.text) << c.value;
}

TEST(JsonWrite, NegativeZeroIsWrittenAsZero) {
    // Texts made from numbers are compared and used as keys: -0 (or what rounds to it) must
    // give the same text as 0.
    struct Case {
        float value;
        const char* floatText;
        const char* oneDecimal;
    } cases[] = {{-0.0f, "0", "0.0"}, {-0.04f, "-0.04", "0.0"},
                 {-0.05f, "-0.05", "-0.1"}};
    // -0.05f is really about -0.0500000007, just past the half, and becomes -0.1; -0.04 rounds to
    // zero and must lose its sign in the one-decimal form.
    for (const auto& c : cases) {
        EXPECT_EQ(Json::FormatFloat(c.value), c.floatText) << c.value;
        EXPECT_EQ(Json::WriteCompact(Json::FloatValue(c.value)), c.floatText) << c.value;
        EXPECT_EQ(Json::FormatOneDecimal(c.value), c.oneDecimal) << c.value;
    }
    EXPECT_EQ(Json::FormatDouble(-0.0), "0");
    // These doubles skip FloatValue, so the writer itself has to drop the sign, inside arrays too.
    EXPECT_EQ(Json::WriteCompact(boost::json::value(-0.0)), "0");
    EXPECT_EQ(Json::WriteCompact(boost::json::array{-0.0, 0.0}), "[0,0]");
}

TEST(JsonWrite, RoundingSendsHalvesToTheEvenNeighbour) {
    EXPECT_EQ(Json::RoundHalfEven(2.5, 0), 2.0);
    EXPECT_EQ(Json::RoundHalfEven(3.5, 0), 4.0);
    EXPECT_EQ(Json::RoundHalfEven(-2.5, 0), -2.0);
    // 0.25 and 0.75 are exact halves at one decimal and go to the even digits 2 and 8; 1.23456 is
    // no tie.
    EXPECT_DOUBLE_EQ(Json::RoundHalfEven(0.25, 1), 0.2);
    EXPECT_DOUBLE_EQ(Json::RoundHalfEven(0.75, 1), 0.8);
    EXPECT_DOUBLE_EQ(Json::RoundHalfEven(1.23456, 4), 1.2346);
}

TEST(JsonWrite, VectorFormsRoundToFourDecimals) {
    // The third part rounds to minus zero and is written as 0. 0.6f is about 0.60000002, and
    // rounding to four decimals removes that tail.
    Platform::Vector3 v(0.6f, 1.23456f, -0.00004f);
    EXPECT_EQ(Json::WriteCompact(VeltoExtensions::Vector3ToJson(v)), R"({"X":0.6,"Y":1.2346,"Z":0})");
    EXPECT_EQ(Json::WriteCompact(VeltoExtensions::DimensionsToJson(Platform::Vector3(2400, 2600, 1800.00005f))),
              R"({"W":2400,"H":2600,"D":1800})");
}

TEST(JsonWrite, IndentedFormAndEscapes) {
    // The raw string leaves the escapes to the parser, so the value holds a real newline and
    // control character that the writer must escape again. Empty containers stay on one line in
    // the indented form.
    bj::value v = J(R"({"a":[1,{"b":"x\"y\n\u0001"}],"e":[],"o":{}})");
    EXPECT_EQ(Json::WriteIndented(v),
              "{\n  \"a\": [\n    1,\n    {\n      \"b\": \"x\\\"y\\n\\u0001\"\n    }\n  ],\n  \"e\": [],\n  \"o\": {}\n}");
    EXPECT_EQ(Json::WriteCompact(v), R"({"a":[1,{"b":"x\"y\n\u0001"}],"e":[],"o":{}})");
}

// ---- vector forms read ----

TEST(VectorForms, TryReadingFailsToZeroOnAnyFault) {
    struct Case {
        const char* json;
        bool ok;
        Platform::Vector3 expected;
    } cases[] = {
        {R"({"X":1,"Y":2,"Z":3})", true, {1, 2, 3}},
        {R"({"X":"1.5","Y":2,"Z":3})", true, {1.5f, 2, 3}},
        {R"({"X":1,"Y":2})", false, {0, 0, 0}},
        {R"({"X":1,"Y":null,"Z":3})", false, {0, 0, 0}},
        {R"({"X":1,"Y":"abc","Z":3})", false, {0, 0, 0}},
        {R"({"X":1e300,"Y":0,"Z":0})", false, {0, 0, 0}},
        {R"({"x":1,"y":2,"z":3})", false, {0, 0, 0}},
        {R"([1,2,3])", false, {0, 0, 0}},
        {R"("1,2,3")", false, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        bj::value v = J(c.json);
        // Starting from 9 shows that a failed read overwrites the target: with Z missing, the
        // readable X and Y must not be left in it.
        Platform::Vector3 out(9.0f);
        EXPECT_EQ(VeltoExtensions::TryReadVector3(&v, out), c.ok) << c.json;
        EXPECT_EQ(out, c.expected) << c.json;
    }
    Platform::Vector3 out(9.0f);
    EXPECT_FALSE(VeltoExtensions::TryReadVector3(nullptr, out));
    EXPECT_EQ(out, Platform::Vector3(0.0f));
}

TEST(VectorForms, DimensionsAndRoundedAndTwoPointReadings) {
    bj::value dims = J(R"({"W":2400,"H":2600,"D":1800})");
    EXPECT_EQ(VeltoExtensions::ReadDimensions(&dims), Platform::Vector3(2400, 2600, 1800));
    // ReadDimensions has no success flag; a missing D gives the zero vector, not W and H with a
    // zero depth.
    bj::value partial = J(R"({"W":2400,"H":2600})");
    EXPECT_EQ(VeltoExtensions::ReadDimensions(&partial), Platform::Vector3(0.0f));

    bj::value raw = J(R"({"X":1.005,"Y":-2.349,"Z":0.125})");
    Platform::Vector3 rounded;
    ASSERT_TRUE(VeltoExtensions::TryReadRoundedVector3(&raw, 2, rounded));
    EXPECT_FLOAT_EQ(rounded.x, 1.0f);  // 1.005f is a little below the half
    EXPECT_FLOAT_EQ(rounded.y, -2.35f);
    EXPECT_FLOAT_EQ(rounded.z, 0.12f);  // a true half goes to the even neighbour

    bj::value point = J(R"({"X":10,"Y":20})");
    Platform::Vector2 p;
    EXPECT_TRUE(VeltoExtensions::TryReadPoint2(&point, p));
    EXPECT_EQ(p, Platform::Vector2(10, 20));
    bj::value noY = J(R"({"X":10})");
    EXPECT_FALSE(VeltoExtensions::TryReadPoint2(&noY, p));
}
