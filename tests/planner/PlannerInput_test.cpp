// What a planner types for prices and sizes.
#include "planner/PlannerInput.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Velto::Planner::ParsePrice;
using Velto::Planner::ParseSizeMm;

// Pins how typed text becomes a price or a size in millimetres. Both parsers return an optional
// and accept a default, which replaces empty text but not text that fails to read. The refusal
// texts come from separate functions that the screens can show.
TEST(TypedPrices, CommaAndPointAreTheSameAndNonsenseIsRefused) {
    struct Case {
        const char* text;
        std::optional<float> price;
    };
    // A point groups thousands only when three digits follow it: 1.234,50 reads as 1234.5, while
    // 1.23,5 is refused. The upper limit is inclusive, so 100000 passes and one cent more does
    // not.
    const Case cases[] = {
        {"12,50", 12.5f},       {"12.50", 12.5f},     {" 12,5 ", 12.5f},   {"\xE2\x82\xAC 95,00", 95.0f},
        {"1.234,50", 1234.5f},  {"0", 0.0f},          {",5", 0.5f},        {"100000", 100000.0f},
        {"abc", std::nullopt},  {"-5", std::nullopt}, {"12,5,0", std::nullopt}, {"1e3", std::nullopt},
        {"100000,01", std::nullopt}, {"12.50.1", std::nullopt}, {"1.23,5", std::nullopt}, {",", std::nullopt},
        {"99999999999999999999999", std::nullopt}, {"nan", std::nullopt}, {"+5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = ParsePrice(c.text);
        ASSERT_EQ(got.has_value(), c.price.has_value());
        if (got) EXPECT_FLOAT_EQ(*got, *c.price);
    }
}

TEST(TypedPrices, AnEmptyAnswerIsTheDialogsDefaultWhenItHasOne) {
    EXPECT_EQ(ParsePrice("  "), std::nullopt);
    EXPECT_EQ(ParsePrice("", 0.0f), 0.0f);
    EXPECT_EQ(ParsePrice("abc", 0.0f), std::nullopt) << "a default stands in for nothing typed, not for nonsense";
    EXPECT_FLOAT_EQ(*ParsePrice("12,499"), 12.5f) << "to the cent";
}

TEST(TypedSizes, MillimetresWithinWhatAProductCanBe) {
    EXPECT_FLOAT_EQ(*ParseSizeMm("900"), 900.0f);
    EXPECT_FLOAT_EQ(*ParseSizeMm("600,5"), 600.5f);
    EXPECT_FLOAT_EQ(*ParseSizeMm("", 600.0f), 600.0f);
    // 5 and 10001 are well-formed numbers that fall outside the accepted range. The space inside
    // 12 00 is not dropped, unlike the spaces around a price.
    for (const char* bad : {"abc", "-600", "0", "5", "10001", "12 00"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParseSizeMm(bad), std::nullopt);
    }
}

TEST(TypedEntries, TheRefusalSaysWhatWasTypedAndThatNothingChanged) {
    const std::string text = Velto::Planner::RefusedPriceText("abc");
    EXPECT_NE(text.find("\"abc\" is geen geldige prijs"), std::string::npos) << text;
    EXPECT_NE(text.find("Er is niets veranderd."), std::string::npos);
    EXPECT_NE(Velto::Planner::RefusedSizeText("-1").find("millimeters"), std::string::npos);
}

}  // namespace
