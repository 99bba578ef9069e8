/*
 * Pins the exact text numberText gives for floats and doubles, the number numberValue reads from a
 * text, and the small helpers for signs, blanks and whole numbers. Literal tables fix the chosen
 * cases; for samples too large to write down, checkAgainstReference works out the digits again
 * with integers only. There a value goes through exactExpansion and referenceDigits, its text
 * through parse, and both end as digits without outer zeros plus the exponent of the last digit,
 * so that they can be compared. The random generators have fixed seeds, so a failure repeats.
 */
#include "formats/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace plotkeep::formats {
namespace {

// The text includes its first character, which is the place of the sign: a blank for zero and
// above, '-' below.
template <typename T>
struct TextCase {
    T value;
    std::string text;
};

// Hexfloat shows the value to the last bit, so a tie can be told from its nearest neighbours in a
// failure.
template <typename T>
void PrintTo(const TextCase<T>& c, std::ostream* os) {
    *os << std::hexfloat << c.value << " -> \"" << c.text << '"';
}

class FloatTexts : public ::testing::TestWithParam<TextCase<float>> {};

TEST_P(FloatTexts, Text) { EXPECT_EQ(numberText(GetParam().value), GetParam().text); }

// A float shows at most seven digits, without the zero before the point, and negative zero loses
// its sign. Fixed form ends where it would need more than seven places: .0000001 still has seven,
// while 10000000 has eight and becomes 1E+07.
INSTANTIATE_TEST_SUITE_P(
    NumberText, FloatTexts,
    ::testing::Values(
        TextCase<float>{0.0f, " 0"}, TextCase<float>{-0.0f, " 0"}, TextCase<float>{5.0f, " 5"},
        TextCase<float>{-5.0f, "-5"}, TextCase<float>{0.5f, " .5"}, TextCase<float>{-0.25f, "-.25"},
        TextCase<float>{12.34567f, " 12.34567"}, TextCase<float>{0.00386f, " .00386"},
        TextCase<float>{360.0f, " 360"}, TextCase<float>{1234567.0f, " 1234567"},
        TextCase<float>{12345678.0f, " 1.234568E+07"}, TextCase<float>{10000000.0f, " 1E+07"},
        TextCase<float>{0.0000001f, " .0000001"}, TextCase<float>{0.00000001f, " 1E-08"},
        TextCase<float>{9999999.0f, " 9999999"},
        // 16777217 does not fit and is stored as 16777216.
        TextCase<float>{16777217.0f, " 1.677722E+07"}, TextCase<float>{0.1f, " .1"},
        TextCase<float>{59.99999f, " 59.99999"}, TextCase<float>{0.001f, " .001"},
        TextCase<float>{0.00001f, " .00001"}, TextCase<float>{3.5e20f, " 3.5E+20"},
        TextCase<float>{1000000.0f, " 1000000"}, TextCase<float>{-1234.5f, "-1234.5"},
        TextCase<float>{-0.00000001f, "-1E-08"}, TextCase<float>{-12345678.0f, "-1.234568E+07"},
        // Eight places after the point: fixed form would need e = -8.
        TextCase<float>{0.00000012f, " 1.2E-07"}, TextCase<float>{FLT_MAX, " 3.402823E+38"},
        TextCase<float>{std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
        // Exact ties at the 8th digit go up; printf would round these to even.
        TextCase<float>{63.953125f, " 63.95313"}, TextCase<float>{894.78125f, " 894.7813"},
        TextCase<float>{-63.953125f, "-63.95313"}, TextCase<float>{1234566.5f, " 1234567"},
        TextCase<float>{4194304.5f, " 4194305"}, TextCase<float>{10000005.0f, " 1.000001E+07"},
        TextCase<float>{12345665.0f, " 1.234567E+07"},
        // 1.00146448612..., whose 8th digit is 4 and 9th 8: rounding to 8
        // digits first would wrongly carry into the 7th.
        TextCase<float>{0x1.005ffap+0f, " 1.001464"},
        // 9.9999995e-33 and 9.9999995e-17: the carry runs out of the first digit.
        TextCase<float>{0x1.9f623cp-107f, " 1E-32"}, TextCase<float>{0x1.cd2b28p-54f, " 1E-16"}));

class DoubleTexts : public ::testing::TestWithParam<TextCase<double>> {};

TEST_P(DoubleTexts, Text) { EXPECT_EQ(numberText(GetParam().value), GetParam().text); }

// The same rules with sixteen digits and the letter D. The exponent has at least two digits and
// grows to three when it must, as in 1D+100.
INSTANTIATE_TEST_SUITE_P(
    NumberText, DoubleTexts,
    ::testing::Values(
        TextCase<double>{0.0, " 0"}, TextCase<double>{-0.0, " 0"},
        TextCase<double>{2917065600.0, " 2917065600"}, TextCase<double>{1.5e20, " 1.5D+20"},
        TextCase<double>{0.1, " .1"}, TextCase<double>{0.3, " .3"}, TextCase<double>{-2.5, "-2.5"},
        TextCase<double>{1234567890123456.0, " 1234567890123456"}, TextCase<double>{1e16, " 1D+16"},
        TextCase<double>{1e-16, " .0000000000000001"}, TextCase<double>{1e-17, " 1D-17"},
        TextCase<double>{1e100, " 1D+100"}, TextCase<double>{-1e-100, "-1D-100"},
        TextCase<double>{DBL_MAX, " 1.797693134862316D+308"},
        TextCase<double>{std::numeric_limits<double>::denorm_min(), " 4.940656458412465D-324"},
        // A double that holds a float value shows the float's digits.
        TextCase<double>{static_cast<double>(0.1f), " .1000000014901161"}));

// An independent exact expansion of a binary value m * 2^q as a decimal digit
// string times a power of ten, in base 10^9 limbs.
struct Exact {
    std::string digits;  // no leading zeros
    int exponent;        // of the last digit
};

// The limbs run from the lowest to the highest. With a factor of at most 5^12 = 244140625, limb *
// factor + carry stays below 2.5e17 and fits 64 bits; what is carried out of the top limb becomes
// new limbs.
void multiply(std::vector<std::uint32_t>& limbs, std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
        std::uint64_t v = std::uint64_t{limb} * factor + carry;
        limb = static_cast<std::uint32_t>(v % 1000000000);
        carry = v / 1000000000;
    }
    while (carry > 0) {
        limbs.push_back(static_cast<std::uint32_t>(carry % 1000000000));
        carry /= 1000000000;
    }
}

// Needs m above 0: zero would give no limbs, and limbs.back() below would be undefined. For
// example 0.75 is 3 * 2^-2, which becomes 3 * 5^2 = 75 with the exponent -2.
Exact exactExpansion(std::uint64_t m, int q) {
    std::vector<std::uint32_t> limbs;
    for (; m > 0; m /= 1000000000) limbs.push_back(static_cast<std::uint32_t>(m % 1000000000));
    // m * 2^-k is m * 5^k * 10^-k.
    for (int left = std::abs(q); left > 0; left -= 12) {
        // Twelve factors at a time keep the product within 32 bits and the number of passes over
        // the limbs low.
        int step = std::min(left, 12);
        std::uint32_t factor = 1;
        for (int i = 0; i < step; ++i) factor *= q > 0 ? 2 : 5;
        multiply(limbs, factor);
    }
    // Only the top limb goes without leading zeros. The lower ones are padded to nine digits, or
    // 1000000005, held as 5 and 1, would read "15".
    std::string digits = std::to_string(limbs.back());
    for (std::size_t i = limbs.size() - 1; i-- > 0;) {
        std::string part = std::to_string(limbs[i]);
        digits += std::string(9 - part.size(), '0') + part;
    }
    return {digits, q > 0 ? 0 : q};
}

template <typename T>
Exact exactExpansion(T value) {
    int q = 0;
    // frexp gives a fraction from 0.5 up to 1, so scaling it by the type's 24 or 53 bits makes a
    // whole number and loses nothing. 5.0f is 0.625 * 2^3, which gives m = 10485760 and the power
    // 3 - 24 = -21.
    T fraction = std::frexp(std::fabs(value), &q);
    const int bits = std::numeric_limits<T>::digits;
    auto m = static_cast<std::uint64_t>(std::ldexp(fraction, bits));
    return exactExpansion(m, q - bits);
}

// The kept digits with trailing zeros dropped, by integer arithmetic on the
// exact expansion: round half up at the first digit dropped.
Exact referenceDigits(const Exact& exact, int keep) {
    // The added zeros make sure there is a digit at keep, even for an expansion of one digit.
    std::string padded = exact.digits + std::string(keep + 1, '0');
    std::uint64_t kept = std::stoull(padded.substr(0, keep));
    // The exponent of the last kept digit. 63.953125 has 8 digits and the exponent -6; keeping 7
    // gives -6 + 8 - 7 = -5.
    int exponent = exact.exponent + static_cast<int>(exact.digits.size()) - keep;
    // One digit decides, because the expansion is exact: 6395312 followed by 5 goes up to 6395313,
    // also when nothing follows the 5.
    if (padded[keep] >= '5') ++kept;
    // Ends because kept is never 0 here: the expansion has no leading zeros. It also tidies a
    // carry through all the digits: 9999999 rounded up is 10000000 and becomes 1 with the exponent
    // 7 higher.
    while (kept % 10 == 0) {
        kept /= 10;
        ++exponent;
    }
    return {std::to_string(kept), exponent};
}

// Reads a number text back into its digits and the exponent of the last one,
// and says which form it has.
struct Parsed {
    bool negative = false;
    bool exponentForm = false;
    Exact number{"", 0};
};

// The first character is taken as the place of the sign and not as a digit, so the mantissa starts
// at 1. The letter differs by type: 'E' for floats, 'D' for doubles.
Parsed parse(const std::string& text, char letter) {
    Parsed p;
    p.negative = text.at(0) == '-';
    std::size_t mark = text.find(letter);
    p.exponentForm = mark != std::string::npos;
    std::string mantissa = text.substr(1, mark == std::string::npos ? std::string::npos : mark - 1);
    int exponent = p.exponentForm ? std::stoi(text.substr(mark + 1)) : 0;
    std::size_t point = mantissa.find('.');
    if (point != std::string::npos) {
        // Moves the exponent from the point to the last digit: " 1.234568E+07" has six places, so
        // 7 - 6 leaves 1234568 * 10^1.
        exponent -= static_cast<int>(mantissa.size() - point - 1);
        mantissa.erase(point, 1);
    }
    // " .00386" is "00386" with the exponent -5 by now and becomes "386"; the exponent stays,
    // since leading zeros do not move the last digit. Trailing zeros do, so the loop below counts
    // them: " 360" becomes 36 with the exponent 1.
    mantissa.erase(0, mantissa.find_first_not_of('0'));
    while (!mantissa.empty() && mantissa.back() == '0') {
        mantissa.pop_back();
        ++exponent;
    }
    p.number = {mantissa, exponent};
    return p;
}

// Takes the value as its bit pattern, so a caller can walk or draw patterns directly; Bits must
// have the size of T for the bit_cast.
template <typename T, typename Bits>
void checkAgainstReference(Bits bits, int keep, char letter) {
    const T value = std::bit_cast<T>(bits);
    // Infinities and NaNs have no digits to compare, and zero has no limbs to expand. Random
    // patterns do hit the first two.
    if (!std::isfinite(value) || value == 0) return;
    const Exact expected = referenceDigits(exactExpansion(value), keep);
    const std::string text = numberText(value);
    const Parsed got = parse(text, letter);
    const int n = static_cast<int>(expected.digits.size());
    // Fixed form needs at most keep places after the point and at most keep digits before it.
    // 0.00000012 is 12 * 10^-8, and 8 places are more than 7, so it takes an exponent; 1000000 is
    // 1 * 10^6, and 6 + 1 digits still fit.
    const bool fixed = std::abs(expected.exponent) <= keep && expected.exponent + n <= keep;
    SCOPED_TRACE(::testing::Message() << std::hexfloat << value << " gave \"" << text << '"');
    EXPECT_EQ(got.negative, std::signbit(value));
    EXPECT_EQ(got.number.digits, expected.digits);
    EXPECT_EQ(got.number.exponent, expected.exponent);
    EXPECT_EQ(got.exponentForm, !fixed);
    if (fixed) {
        EXPECT_NE(text[1], '0') << "no zero before the point";
    } else {
        // One digit before the point, and an exponent of two or three digits.
        EXPECT_NE(text.at(1), '0');
        EXPECT_TRUE(text.at(2) == '.' || text.at(2) == letter);
        // What follows the letter and the sign of the exponent. The power of the first digit is
        // expected.exponent + n - 1: for 1234568 * 10^1 it is 1 + 7 - 1 = 7, written "07".
        std::size_t exponentDigits = text.size() - text.find(letter) - 2;
        EXPECT_EQ(exponentDigits, std::abs(expected.exponent + n - 1) >= 100 ? 3u : 2u);
    }
}

TEST(NumberTextReference, RandomFloats) {
    std::mt19937 random(20240601);
    for (int i = 0; i < 50000; ++i) {
        checkAgainstReference<float>(static_cast<std::uint32_t>(random()), 7, 'E');
    }
}

// A sample of the floats from 2^22 to 2^24, where ties at the 8th digit are
// dense: below 2^23 every x.5 is one, above 10^7 every integer ending in 5.
TEST(NumberTextReference, DenseTies) {
    // The patterns of positive floats are in the order of their values, so adding to the bits
    // walks upwards. The odd step meets odd and even patterns in turn, and below 2^23, where
    // floats are a half apart, the odd ones are the x.5.
    for (std::uint32_t bits = std::bit_cast<std::uint32_t>(4194304.0f);
         bits < std::bit_cast<std::uint32_t>(16777216.0f); bits += 97) {
        checkAgainstReference<float>(bits, 7, 'E');
    }
}

TEST(NumberTextReference, SmallAndLargeFloats) {
    // The smallest subnormal floats first, then the last patterns below 7F800000h, which is
    // infinity.
    for (std::uint32_t bits = 1; bits < 2000; ++bits) checkAgainstReference<float>(bits, 7, 'E');
    for (std::uint32_t bits = 0x7f7ff000; bits < 0x7f800000; bits += 7) {
        checkAgainstReference<float>(bits, 7, 'E');
    }
}

TEST(NumberTextReference, RandomDoubles) {
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 5000; ++i) checkAgainstReference<double>(std::uint64_t{random()}, 16, 'D');
    // Values of the size the program actually gives as doubles.
    std::uniform_real_distribution<double> seconds(0.0, 4e9);
    for (int i = 0; i < 5000; ++i) {
        checkAgainstReference<double>(std::bit_cast<std::uint64_t>(seconds(random)), 16, 'D');
    }
}

TEST(NumberTextWrite, NumberThenOneBlank) {
    testing::TempDir dir;
    {
        platform::OutputFile out("numbers.txt");
        // The blank before the 5 and the one before the 1 of the last number are places of signs,
        // not separators, so "x" and that number stand one blank apart while -.25 follows its
        // separator directly.
        writeNumber(out, 5.0f);
        writeNumber(out, -0.25f);
        out.write("x");
        writeNumber(out, 12345678.0f);
        out.writeLine("");
        // Closed before the file is read back, so that the text is written out by then.
        out.close();
    }
    EXPECT_EQ(testing::readFile("numbers.txt"), " 5 -.25 x 1.234568E+07 \r\n");
}

// signStripped takes the first character off, be it a blank or a minus, and leftTrimmed takes only
// blanks: "-5" becomes "5" by the one and stays "-5" by the other. An empty text has no sign to
// take and must stay empty.
struct StripCase {
    std::string text;
    std::string stripped;
    std::string trimmed;
};

void PrintTo(const StripCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class Stripping : public ::testing::TestWithParam<StripCase> {};

TEST_P(Stripping, SignStrippedAndLeftTrimmed) {
    EXPECT_EQ(signStripped(GetParam().text), GetParam().stripped);
    EXPECT_EQ(leftTrimmed(GetParam().text), GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(NumberText, Stripping,
                         ::testing::Values(StripCase{" 5", "5", "5"}, StripCase{"-5", "5", "-5"},
                                           StripCase{" 0", "0", "0"},
                                           StripCase{"-.25", ".25", "-.25"},
                                           StripCase{" 1.5E+07", "1.5E+07", "1.5E+07"},
                                           StripCase{"", "", ""}));

struct RoundCase {
    double value;
    double truncated;
    double floored;
};

void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.value; }

class WholeNumbers : public ::testing::TestWithParam<RoundCase> {};

TEST_P(WholeNumbers, TruncateAndFloor) {
    EXPECT_EQ(truncate(GetParam().value), GetParam().truncated);
    EXPECT_EQ(floorOf(GetParam().value), GetParam().floored);
}

INSTANTIATE_TEST_SUITE_P(
    Rounding, WholeNumbers,
    ::testing::Values(RoundCase{0.0, 0, 0}, RoundCase{0.5, 0, 0}, RoundCase{1.5, 1, 1},
                      RoundCase{2.5, 2, 2}, RoundCase{3.5, 3, 3}, RoundCase{-0.5, 0, -1},
                      RoundCase{-1.5, -1, -2}, RoundCase{-2.5, -2, -3}, RoundCase{3.7, 3, 3},
                      RoundCase{-3.7, -3, -4}, RoundCase{2.4, 2, 2}, RoundCase{-2.4, -2, -3},
                      // Just off a half.
                      RoundCase{0.49999999999999994, 0, 0}, RoundCase{2.5000000000000004, 2, 2},
                      RoundCase{4503599627370497.0, 4503599627370497.0, 4503599627370497.0},
                      RoundCase{1e300, 1e300, 1e300}));

}  // namespace
}  // namespace plotkeep::formats

namespace plotkeep::formats {
namespace {

// Whole numbers take a short way to their text; it must give what the
// exact expansion gives.
TEST(NumberTextReference, WholeNumbers) {
    for (int i = -20000; i <= 20000; ++i) {
        checkAgainstReference<float>(std::bit_cast<std::uint32_t>(static_cast<float>(i)), 7, 'E');
        checkAgainstReference<double>(std::bit_cast<std::uint64_t>(i * 7919.0), 16, 'D');
    }
    // Both sides of the limit of seven digits: 9999999 is the last whole number in fixed form,
    // 10000000 the first with an exponent.
    for (float value : {9999999.0f, 10000000.0f, -9999999.0f, 1000000.0f, 16777216.0f})
        checkAgainstReference<float>(std::bit_cast<std::uint32_t>(value), 7, 'E');
    for (double value : {9999999999999999.0, 1e16, 2917065600.0, 315619200.0, -1e15})
        checkAgainstReference<double>(std::bit_cast<std::uint64_t>(value), 16, 'D');
}

// Reading stops at the first character that does not fit, and a text that begins with no number is
// 0. E and D both start an exponent, but only with a digit behind them: "1E+" is 1. Too large
// gives the largest float and not infinity.
TEST(NumberValue, ReadsTheNumberATextBeginsWith) {
    struct {
        std::string text;
        float value;
    } cases[] = {
        {"", 0},
        {"   ", 0},
        {"1493", 1493},
        {"001493", 1493},
        {"  12.34", 12.34f},
        {"12.34567", 12.34567f},
        {"-12", -12},
        {"+7", 7},
        {"93.5", 93.5f},
        {".5", 0.5f},
        {"5.", 5},
        {".", 0},
        {"-", 0},
        {"1,f", 1},
        {"12a34", 12},
        {"1 2", 1},
        {"1E3", 1000},
        {"1D2", 100},
        {"2.5e-1", 0.25f},
        {"1E", 1},
        {"1E+", 1},
        {"E5", 0},
        {"N4812", 0},
        {"9E99", FLT_MAX},
        {"-9E+99", -FLT_MAX},
        {"1E-99", 0},
        {std::string(60, '9'), FLT_MAX},
        {"0000000000000000000000000000000000000000000001", 1},
        // Too small for a float, however it is written: 0, not the largest.
        {"0." + std::string(48, '0') + "1e1", 0},
        {"-0." + std::string(60, '0') + "1E+10", 0},
        {"." + std::string(40, '0') + "1e80", FLT_MAX},  // 1e39
        {"0.0000001e-40", 0},
    };
    // The size is judged by digits and exponent together: a point, 40 zeros and "1e80" is 1e39,
    // too large, though the part before the e alone is too small for a float.
    for (const auto& c : cases) EXPECT_EQ(numberValue(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace plotkeep::formats

namespace plotkeep::formats {
namespace {

// Plain decimals take a short way to their value; it must give the float
// nearest to the decimal, as from_chars does.
TEST(NumberValue, PlainDecimalsGiveTheNearestFloat) {
    std::mt19937 random(20261223);
    for (int i = 0; i < 200000; ++i) {
        // Up to eight digits, so many lie above 2^24, where a float no longer holds every whole
        // number: turning the digits into a float first and dividing after would round twice.
        auto digits = static_cast<std::uint32_t>(random() % 100000000);
        int decimals = static_cast<int>(random() % 8);
        std::string text = std::to_string(digits);
        if (decimals > 0) {
            auto point = static_cast<std::size_t>(decimals);
            // Puts zeros in front until a digit stands before the point: 5 with three decimals
            // becomes "0005" and then "0.005".
            if (text.size() <= point) text.insert(0, point + 1 - text.size(), '0');
            text.insert(text.size() - point, ".");
        }
        float expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(numberValue(text), expected) << text;
    }
}

}  // namespace
}  // namespace plotkeep::formats
