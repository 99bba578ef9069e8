#include "formats/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "platform/files.h"

namespace plotkeep::formats {
namespace {

// Fractional digits asked of std::to_chars so that it prints the exact
// binary value instead of a rounded one. A float is m * 2^q with m < 2^24
// and q >= -149, at most log10(2^24 * 5^149) < 112 significant digits; a
// double has m < 2^53 and q >= -1074, at most 767.
constexpr int kExactFloatPrecision = 112;
constexpr int kExactDoublePrecision = 767;
// Mantissa digits, ".", "e", sign and up to three exponent digits.
constexpr std::size_t kExactDoubleChars = kExactDoublePrecision + 8;

constexpr int kFloatDigits = 7;
constexpr int kDoubleDigits = 16;
constexpr int kMaxDigits = kDoubleDigits;

// The magnitude is digits[0..count) times 10^exponent; the first digit is not
// zero and neither is the last.
struct Digits {
    std::array<char, kMaxDigits> digits{};
    int count = 0;
    int exponent = 0;
};

// Rounding looks only at the first digit dropped, so an exact half rounds
// up. A library asked for just the kept digits would round halves to even,
// hence the detour through the exact expansion.
Digits keptDigits(const char* first, const char* last, int keep) {
    // first..last is "d.ddd...e[+-]xx"; the point is missing when there is
    // only one digit.
    const char* e = first;
    while (e != last && *e != 'e') ++e;
    int exponent = 0;
    const char* expFirst = e + 1;
    if (*expFirst == '+') ++expFirst;
    std::from_chars(expFirst, last, exponent);

    Digits result;
    char next = '0';
    int taken = 0;
    for (const char* p = first; p != e && taken <= keep; ++p) {
        if (*p == '.') continue;
        if (taken < keep) {
            result.digits[taken] = *p;
        } else {
            next = *p;
        }
        ++taken;
    }
    for (int i = taken; i < keep; ++i) result.digits[i] = '0';

    if (next >= '5') {
        int i = keep - 1;
        while (i >= 0 && result.digits[i] == '9') {
            result.digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++result.digits[i];
        } else {
            // All nines: the carry makes one more leading digit, and the
            // zeros that follow it are dropped below anyway.
            result.digits[0] = '1';
            ++exponent;
        }
    }

    int count = keep;
    while (count > 1 && result.digits[count - 1] == '0') --count;
    result.count = count;
    // exponent was that of the first digit.
    result.exponent = exponent - (count - 1);
    return result;
}

void appendExponent(std::string& text, char letter, int exponent) {
    text += letter;
    text += exponent < 0 ? '-' : '+';
    int magnitude = std::abs(exponent);
    if (magnitude < 10) text += '0';
    std::array<char, 4> buffer;
    text.append(buffer.data(),
                std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude).ptr);
}

std::string formatted(bool negative, const Digits& d, int maxDigits, char letter) {
    std::string text;
    text.reserve(maxDigits + 8);
    text += negative ? '-' : ' ';
    const char* digits = d.digits.data();
    const int n = d.count;
    const int e = d.exponent;
    const int before = e + n;  // digits before the decimal point

    if (std::abs(e) <= maxDigits && before <= maxDigits) {
        if (before >= 1) {
            if (e >= 0) {
                text.append(digits, n);
                text.append(e, '0');
            } else {
                text.append(digits, before);
                text += '.';
                text.append(digits + before, n - before);
            }
        } else {
            text += '.';
            text.append(-before, '0');
            text.append(digits, n);
        }
        return text;
    }

    text += digits[0];
    if (n > 1) {
        text += '.';
        text.append(digits + 1, n - 1);
    }
    appendExponent(text, letter, before - 1);
    return text;
}

// Infinities and NaNs never come from the program's own data; they get a
// readable text rather than digits of nothing.
std::string notFinite(double value) {
    if (std::isnan(value)) return " nan";
    return std::signbit(value) ? "-inf" : " inf";
}

// A whole number of at most the kept digits is its own digits: nothing to
// round, no point, no exponent. The common case by far (counters, pixels,
// seconds), and much cheaper than the exact expansion.
std::string wholeText(bool negative, std::uint64_t magnitude) {
    std::array<char, 24> buffer;
    buffer[0] = negative ? '-' : ' ';
    char* end = std::to_chars(buffer.data() + 1, buffer.data() + buffer.size(), magnitude).ptr;
    return std::string(buffer.data(), end);
}

}  // namespace

std::string numberText(float value) {
    if (value == 0.0f) return " 0";
    if (!std::isfinite(value)) return notFinite(value);
    if (std::fabs(value) < 1e7f && value == std::trunc(value))
        return wholeText(value < 0, static_cast<std::uint64_t>(std::fabs(value)));
    // A float widens to a double exactly, so its expansion is the same.
    std::array<char, kExactFloatPrecision + 8> buffer;
    const char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                    std::fabs(static_cast<double>(value)),
                                    std::chars_format::scientific, kExactFloatPrecision)
                          .ptr;
    return formatted(std::signbit(value), keptDigits(buffer.data(), end, kFloatDigits),
                     kFloatDigits, 'E');
}

std::string numberText(double value) {
    if (value == 0.0) return " 0";
    if (!std::isfinite(value)) return notFinite(value);
    if (std::fabs(value) < 1e16 && value == std::trunc(value))
        return wholeText(value < 0, static_cast<std::uint64_t>(std::fabs(value)));
    std::array<char, kExactDoubleChars> buffer;
    const char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                    std::chars_format::scientific, kExactDoublePrecision)
                          .ptr;
    return formatted(std::signbit(value), keptDigits(buffer.data(), end, kDoubleDigits),
                     kDoubleDigits, 'D');
}

void writeNumber(platform::OutputFile& out, float value) {
    std::string text = numberText(value);
    text += ' ';
    out.write(text);
}

std::string signStripped(std::string_view numberText) {
    if (numberText.empty()) return {};
    return std::string(numberText.substr(1));
}

std::string leftTrimmed(std::string_view numberText) {
    std::size_t first = numberText.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(numberText.substr(first));
}

float numberValueOf(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    if (at == text.size()) return 0;
    auto digitAt = [&](std::size_t i) {
        return i < text.size() && text[i] >= '0' && text[i] <= '9';
    };
    bool negative = false;
    if (text[at] == '-' || text[at] == '+') negative = text[at++] == '-';
    std::size_t mantissaEnd = at;
    while (mantissaEnd < text.size() && (digitAt(mantissaEnd) || text[mantissaEnd] == '.'))
        ++mantissaEnd;
    char next = mantissaEnd < text.size() ? text[mantissaEnd] : ' ';
    if (next != 'E' && next != 'e' && next != 'D' && next != 'd') {
        if (std::optional<float> plain = plainDecimalValue(text.substr(at, mantissaEnd - at)))
            return negative ? -*plain : *plain;
    }

    // The number is copied into a form from_chars reads: no sign, "e" for
    // the exponent. Leading zeros are dropped so that the copy stays short.
    std::string number;
    int wholeDigits = 0;    // digits before the point, leading zeros not counted
    int fractionZeros = 0;  // zeros after the point before the first other digit
    while (at < text.size() && text[at] == '0') ++at;
    for (; digitAt(at); ++at, ++wholeDigits) number += text[at];
    if (at < text.size() && text[at] == '.') {
        number += text[at++];
        bool leading = wholeDigits == 0;
        for (; digitAt(at); ++at) {
            leading = leading && text[at] == '0';
            if (leading) ++fractionZeros;
            number += text[at];
        }
    }
    int exponent = 0;
    if (at < text.size() &&
        (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
        std::size_t digits = at + 1;
        bool negativeExponent = false;
        if (digits < text.size() && (text[digits] == '-' || text[digits] == '+'))
            negativeExponent = text[digits++] == '-';
        if (digitAt(digits)) {
            number += negativeExponent ? "e-" : "e";
            for (; digitAt(digits) && exponent < 100000; ++digits) {
                number += text[digits];
                exponent = exponent * 10 + (text[digits] - '0');
            }
            if (negativeExponent) exponent = -exponent;
        }
    }
    if (number.empty() || number == "." || number.starts_with('e') || number.starts_with(".e"))
        return 0;
    float value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    // Out of range is too large when the first digit that is not 0 stands
    // before the point once the exponent is applied, too small otherwise.
    const long long order = (wholeDigits > 0 ? wholeDigits : -fractionZeros) + exponent;
    if (error == std::errc::result_out_of_range)
        value = order > 0 ? std::numeric_limits<float>::max() : 0.0f;
    return negative ? -value : value;
}

}  // namespace plotkeep::formats
