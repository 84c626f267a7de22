#include "core/Formatter.h"

#include <gtest/gtest.h>

using ArvoTools::Util::Formatter;
using Platform::Decimal;

struct NumberCase {
    float amount;
    const char* text;
};

class EuroNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(EuroNumbers, AreWrittenTheDutchWay) {
    EXPECT_EQ(Formatter::ToDutchCurrencyString(GetParam().amount), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, EuroNumbers,
                         ::testing::Values(NumberCase{0.0f, "€0,00"}, NumberCase{12.0f, "€12,00"},
                                           NumberCase{1234.5f, "€1.234,50"}, NumberCase{1000000.0f, "€1.000.000,00"},
                                           NumberCase{-12.5f, "(€12,50)"}, NumberCase{999.995f, "€999,99"},  // 999.99499... exactly
                                           NumberCase{999.996f, "€1.000,00"},
                                           NumberCase{0.125f, "€0,13"},   // exact tie: away from zero
                                           NumberCase{-0.125f, "(€0,13)"},
                                           NumberCase{2.675f, "€2,67"},   // 2.67499995... exactly
                                           NumberCase{123456789.0f, "€123.456.792,00"},
                                           NumberCase{-0.0f + 0.0f, "€0,00"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(EuroDecimals, RoundHalfAwayFromZeroOnTheExactValue) {
    EXPECT_EQ(Formatter::ToDutchCurrencyString(*Decimal::Parse("1234.50")), "€1.234,50");
    EXPECT_EQ(Formatter::ToDutchCurrencyString(*Decimal::Parse("2.675")), "€2,68");
    EXPECT_EQ(Formatter::ToDutchCurrencyString(*Decimal::Parse("-2.675")), "(€2,68)");
    EXPECT_EQ(Formatter::ToDutchCurrencyString(*Decimal::Parse("-1")), "(€1,00)");
    EXPECT_EQ(Formatter::ToDutchCurrencyString(*Decimal::Parse("12345678.999")), "€12.345.679,00");
    EXPECT_EQ(Formatter::ToDutchCurrencyString(Decimal()), "€0,00");
}

struct TextCase {
    const char* in;
    const char* out;
};

class EuroTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(EuroTexts, ParseOnlyDigitsAndOnePoint) {
    EXPECT_EQ(Formatter::ToDutchCurrencyString(std::string_view(GetParam().in)), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Table, EuroTexts,
                         ::testing::Values(TextCase{"12.5", "€12,50"}, TextCase{"12,5", "€0,00"},
                                           TextCase{"-3", "€0,00"}, TextCase{"1,000.00", "€0,00"},
                                           TextCase{"", "€0,00"}, TextCase{"1.2.3", "€0,00"},
                                           TextCase{" 5", "€0,00"}, TextCase{"1e3", "€0,00"},
                                           TextCase{"1500", "€1.500,00"}, TextCase{".5", "€0,50"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(EuroZero, AnAmountThatRoundsToZeroIsNoDebt) {
    // Negative zero, and negative amounts under half a cent, are written as "€0,00" in every
    // form; half a cent and more stays a debt.
    struct Case {
        const char* decimal;
        float number;
        const char* text;
    } cases[] = {{"-0.001", -0.001f, "€0,00"}, {"-0.004999", -0.004999f, "€0,00"}, {"-0", -0.0f, "€0,00"},
                 {"-0.005", -0.006f, "(€0,01)"}, {"-0.01", -0.01f, "(€0,01)"}};
    for (const Case& c : cases) {
        auto d = Decimal::Parse(c.decimal);
        ASSERT_TRUE(d) << c.decimal;
        EXPECT_EQ(Formatter::ToDutchCurrencyString(*d), c.text) << c.decimal;
        EXPECT_EQ(Formatter::ToDutchCurrencyString(c.number), c.text) << c.number;
    }
}

TEST(EuroZero, DefaultNumberTextWritesNegativeZeroAsZero) {
    EXPECT_EQ(Formatter::DefaultNumberText(-0.0), Formatter::DefaultNumberText(0.0));
    EXPECT_EQ(Formatter::DefaultNumberText(-0.0), "0");
}

TEST(EuroTexts, InstallTheDutchDefaultNumberFormat) {
    Formatter::ToDutchCurrencyString(std::string_view("1"));
    EXPECT_TRUE(Formatter::DutchDefaultCulture());
    EXPECT_EQ(Formatter::DefaultNumberText(1.5), "1,5");
}

TEST(Decimal, ParsesAndWritesExactly) {
    EXPECT_EQ(Decimal::Parse("12.950")->ToString(), "12.95");
    EXPECT_EQ(Decimal::Parse("-0.5")->ToString(), "-0.5");
    EXPECT_EQ(Decimal::Parse("1e2")->ToString(), "100");
    EXPECT_EQ(Decimal::FromDouble(19.99).ToString(), "19.99");
    EXPECT_FALSE(Decimal::Parse("abc"));
    EXPECT_FALSE(Decimal::Parse("1.2.3"));
    EXPECT_FALSE(Decimal::Parse("99999999999999999999999"));
    EXPECT_TRUE(*Decimal::Parse("1.50") == *Decimal::Parse("1.5"));
}
