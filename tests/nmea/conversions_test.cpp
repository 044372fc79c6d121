// The conversions against the C library's reading of the same text.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "fuzz/conversion_oracle.h"
#include "nmea/conversions.h"

namespace {

// Test names in ctest's output: the case's name, not its bytes.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

struct IntegerCase {
    const char* name;
    const char* text;
    std::int64_t expected;
};

const IntegerCase integer_cases[] = {
    {"Digits", "08,1.1", 8},
    {"ThreeDigits", "359,", 359},
    {"FourDigits", "2018,00", 2018},
    {"FiveDigits", "20181*", 20181},
    {"LeadingWhiteSpace", " \t\v\f\r\n42", 42},
    {"Plus", "+7", 7},
    {"Minus", "-12,", -12},
    {"NoNumber", "*7E", 0},
    {"SignAlone", "-,", 0},
    {"TwoSigns", "+-3", 0},
    {"SpaceAfterSign", "- 3", 0},
    {"Max", "9223372036854775807", INT64_MAX},
    {"JustBeyondMax", "9223372036854775808", INT64_MAX},
    {"Min", "-9223372036854775808", INT64_MIN},
    {"JustBeyondMin", "-9223372036854775809", INT64_MIN},
    {"Beyond64Bits", "123456789012345678901234567890", INT64_MAX},
    {"NegativeBeyond64Bits", "-123456789012345678901234567890", INT64_MIN},
    {"HexIsJustZero", "0x1F", 0},
};

class IntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerTest, ReadsAsStrtol) {
    EXPECT_EQ(convert_integer(GetParam().text), GetParam().expected);
    EXPECT_EQ(convert_integer(GetParam().text), std::strtol(GetParam().text, nullptr, 10));
}

INSTANTIATE_TEST_SUITE_P(Texts, IntegerTest, ::testing::ValuesIn(integer_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DecimalCase {
    const char* name;
    const char* text;
    double expected;
};

const DecimalCase decimal_cases[] = {
    {"Plain", "545.4,M", 545.4},
    {"Negative", "-32.4,M", -32.4},
    {"NegativeZero", "-0.0", -0.0},
    {"NoIntegerPart", ".5", 0.5},
    {"NoFractionDigits", "5.", 5.0},
    {"Exponent", "1.5e3,", 1500.0},
    {"NegativeExponent", "15E-1", 1.5},
    {"ExponentWithoutDigits", "2e,", 2.0},
    {"ExponentSignWithoutDigits", "2e+*", 2.0},
    {"PointAlone", ".,", 0.0},
    {"StarOfEmptyLastField", "*47", 0.0},
    {"Inf", "inf", 0.0},
    {"NegativeInfinity", "-Infinity", 0.0},
    {"Nan", "nan(123)", 0.0},
    {"Hex", "0x1p3", 0.0},
    {"NegativeHexIsPositiveZero", "-0x10", 0.0},
    {"HexFraction", "0x.8", 0.0},
    {"ZeroThenX", "0xg", 0.0},
    {"ManyDigits", "3.14159265358979323846264338327950288", 3.14159265358979323846},
    {"Huge", "1e400", HUGE_VAL},
    {"Tiny", "1e-400", 0.0},
    {"ManyLeadingZeros", "0.000000000000000000000000000001", 1e-30},
};

class DecimalTest : public ::testing::TestWithParam<DecimalCase> {};

using oracle::same_bits;

TEST_P(DecimalTest, ReadsAsStrtodWithoutInfNanHex) {
    const double value = convert_decimal(GetParam().text);
    EXPECT_TRUE(same_bits(value, GetParam().expected))
        << value << " expected " << GetParam().expected;
}

INSTANTIATE_TEST_SUITE_P(Texts, DecimalTest, ::testing::ValuesIn(decimal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecimalSingle, RoundsOnceToFloat) {
    // 1.00000005960464477539 lies exactly between two floats; rounding via
    // double first would be fine here, but its neighbour just above must go
    // up, and strtof decides both directly.
    for (const char* text : {"1.8", "0.9", "16777217", "1.000000059604644775390625",
                             "1.0000000596046447753906251", "3.4028235e38", "1e-45", "7e-46"}) {
        EXPECT_TRUE(same_bits(convert_decimal_single(text), std::strtof(text, nullptr))) << text;
    }
}

TEST(DecimalSingle, BeyondRangeIsInfinity) {
    EXPECT_EQ(convert_decimal_single("3.5e38"), HUGE_VALF);
    EXPECT_EQ(convert_decimal_single("-1e39"), -HUGE_VALF);
    EXPECT_EQ(convert_decimal_single("99999999999999999999999999999999999999999"), HUGE_VALF);
}

struct ScanCase {
    const char* name;
    const char* text;
    int stored;
    std::int32_t hour, minute, second, fraction;
};

constexpr std::int32_t kept = 7777; // what a target held before the scan

const ScanCase time_cases[] = {
    {"Full", "235959.99,", 4, 23, 59, 59, 99},
    {"NoPoint", "104512,", 3, 10, 45, 12, kept},
    {"PointWithoutDigits", "104512.,", 3, 10, 45, 12, kept},
    {"ShortLastNumber", "10451,", 3, 10, 45, 1, kept},
    {"NonDigitFirst", "*", 0, kept, kept, kept, kept},
    {"SpaceBeforeEachNumber", " 1 2 3. 4", 4, 1, 2, 3, 4},
    {"SignCountsInWidth", "+1-2-3.4", 4, 1, -2, -3, 4},
    {"SignWithoutDigit", "+a", 0, kept, kept, kept, kept},
    {"NegativeFraction", "000000.-5", 4, 0, 0, 0, -5},
    {"LongFractionLowBits", "000000.4294967297", 4, 0, 0, 0, 1},
    {"FractionBeyond64Bits", "000000.123456789012345678901234567890", 4, 0, 0, 0, -1},
    {"FractionJustBelow64Bits", "000000.18446744073709551615", 4, 0, 0, 0, -1},
    {"FractionJustBeyond64Bits", "000000.18446744073709551616", 4, 0, 0, 0, -1},
    {"NegativeFractionBeyond64Bits", "000000.-99999999999999999999", 4, 0, 0, 0, -1},
};

class TimeScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(TimeScanTest, ReadsAsSscanf) {
    const ScanCase& c = GetParam();
    std::int32_t h = kept, m = kept, s = kept, f = kept;
    EXPECT_EQ(scan_time(c.text, h, m, s, f), c.stored);
    EXPECT_EQ(h, c.hour);
    EXPECT_EQ(m, c.minute);
    EXPECT_EQ(s, c.second);
    EXPECT_EQ(f, c.fraction);
}

INSTANTIATE_TEST_SUITE_P(Texts, TimeScanTest, ::testing::ValuesIn(time_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AngleScan, FractionDigitsCountOnlyWhenFractionRead) {
    std::int32_t d = kept, m = kept, f = kept, digits = kept;
    EXPECT_EQ(scan_angle("01425.7500000,E", 3, d, m, f, digits), 3);
    EXPECT_EQ(d, 14);
    EXPECT_EQ(m, 25);
    EXPECT_EQ(f, 7500000);
    EXPECT_EQ(digits, 7);
    EXPECT_EQ(scan_angle("01426,E", 3, d, m, f, digits), 2);
    EXPECT_EQ(m, 26);
    EXPECT_EQ(f, 7500000);
    EXPECT_EQ(digits, 7);
    EXPECT_EQ(scan_angle("5004. 0812", 2, d, m, f, digits), 3);
    EXPECT_EQ(f, 812);
    EXPECT_EQ(digits, 4) << "the white space the scan skips is no digit";
}

// The forms the position sentences read inline, and those they leave to
// the full scans; what they take, the oracle holds against the full scans.
struct UsualCase {
    const char* name;
    const char* text;
    bool usual;
};

const UsualCase usual_time_cases[] = {
    {"Plain", "235959.99,", true},
    {"NoPoint", "104512,", true},
    {"NineDigits", "104512.123456789,", true},
    {"TenDigits", "104512.1234567891,", false},
    {"PointWithoutDigits", "104512.,", false},
    {"ShortNumber", "10451,", false},
    {"SpaceFirst", " 04512.00", false},
    {"SignedFraction", "104512.-5", false},
};

TEST(UsualTime, TakesPlainDigitsAndUpToNineOfFraction) {
    for (const UsualCase& c : usual_time_cases) {
        UsualTime t{};
        EXPECT_EQ(scan_usual_time(c.text, t) != nullptr, c.usual) << c.name;
        EXPECT_EQ(oracle::disagreement(c.text), "") << c.name;
    }
    UsualTime t{};
    const char* text = "104512.123456789,";
    EXPECT_EQ(scan_usual_time(text, t), text + 16);
    EXPECT_EQ(t.scanned, 4);
    EXPECT_EQ(t.fraction, 123456789);
    EXPECT_EQ(t.digits, 9);
    text = "104512,";
    EXPECT_EQ(scan_usual_time(text, t), text + 6);
    EXPECT_EQ(t.scanned, 3);
}

const UsualCase usual_angle_cases[] = {
    {"Latitude", "4807.038,N", true},          {"Longitude", "01131.000,E", true},
    {"NineDigits", "01131.123456789,E", true}, {"TenDigits", "01131.1234567891,E", false},
    {"NoFraction", "01131,E", false},          {"PointWithoutDigits", "01131.,E", false},
    {"SpaceInDegrees", "0 131.000,E", false},
};

TEST(UsualAngle, TakesPlainDigitsAndUpToNineOfFraction) {
    for (const UsualCase& c : usual_angle_cases) {
        UsualAngle a{};
        // The latitude's texts have four digits before the point, the
        // longitude's five.
        const bool latitude = std::strchr(c.text, '.') == c.text + 4;
        const char* end =
            latitude ? scan_usual_angle<2>(c.text, a) : scan_usual_angle<3>(c.text, a);
        EXPECT_EQ(end != nullptr, c.usual) << c.name;
        EXPECT_EQ(oracle::disagreement(c.text), "") << c.name;
    }
    UsualAngle a{};
    EXPECT_NE(scan_usual_angle<3>("17518.8936,E", a), nullptr);
    EXPECT_EQ(a.degrees, 175);
    EXPECT_EQ(a.minutes, 18);
    EXPECT_EQ(a.fraction, 8936);
    EXPECT_EQ(a.digits, 4);
}

TEST(DateScan, TwoDigitsEach) {
    std::int32_t d = kept, m = kept, y = kept;
    EXPECT_EQ(scan_date("1507089,", d, m, y), 3);
    EXPECT_EQ(d, 15);
    EXPECT_EQ(m, 7);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(scan_date("16x", d, m, y), 1);
    EXPECT_EQ(d, 16);
    EXPECT_EQ(m, 7);
}

struct ChecksumFieldCase {
    const char* name;
    const char* text;
    unsigned expected;
};

const ChecksumFieldCase checksum_field_cases[] = {
    {"UpperCase", "*4E", 0x4E},   {"LowerCase", "*4e", 0x4E}, {"NoStar", "x4E", 0},
    {"NotHex", "*GG", 0},         {"OneDigit", "*5G", 5},     {"BlankThenDigit", "* 5", 5},
    {"Plus", "*+A", 10},          {"Minus", "*-1", 0U - 1U},  {"ZeroX", "*0x", 0},
    {"DigitThenBlank", "*7 ", 7}, {"TwoBlanks", "*  ", 0},
};

class ChecksumFieldTest : public ::testing::TestWithParam<ChecksumFieldCase> {};

TEST_P(ChecksumFieldTest, ReadsAsStarHex) {
    EXPECT_EQ(read_transmitted_checksum(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, ChecksumFieldTest, ::testing::ValuesIn(checksum_field_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Random text from the characters that matter to these forms, held against
// the library; the fuzz target does the same without an alphabet.
TEST(Conversions, AgreeWithCLibraryOnRandomText) {
    std::mt19937 random(20240601);
    const char alphabet[] = "0123456789000000.....,,**+-eExXaAfFinINfty \t";
    int disagreeing = 0;
    for (int round = 0; round < 20000; ++round) {
        char text[40] = {};
        const int length = static_cast<int>(random() % 39);
        for (int i = 0; i < length; ++i) {
            text[i] = alphabet[random() % (sizeof alphabet - 1)];
        }
        text[length] = 0;
        const std::string why = oracle::disagreement(text);
        if (!why.empty() && ++disagreeing <= 10) {
            ADD_FAILURE() << why << " differs from the C library on \"" << text << '"';
        }
    }
    EXPECT_EQ(disagreeing, 0);
}

} // namespace
