#pragma once
// How numbers become text on the screen and in files: a sign position (a
// blank or "-"), at most 7 significant digits for a float (16 for a double),
// no "0" before the decimal point, and an exponent form ("E", or "D" for a
// double) for very large and very small values.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plotkeep::platform {
class OutputFile;
}

namespace plotkeep::formats {

// " 0", " 5", "-5", " .5", "-.25", " 12.34567", " 1.234568E+07", " 1E-08"
// The digits are those of the exact binary value, rounded up when the first
// digit dropped is 5 or more, so halves go away from zero as printf's do not.
std::string numberText(float value);
// 16 significant digits and "D": " 2917065600", " 1.5D+20"
std::string numberText(double value);

// The number text followed by one blank.
void writeNumber(platform::OutputFile& out, float value);

// The text without its first character (the sign position).
std::string signStripped(std::string_view numberText);
// The text without its leading blanks; a minus sign stays.
std::string leftTrimmed(std::string_view numberText);

// The value of the number a text begins with: leading blanks skipped, then
// an optional sign, digits with at most one point and an optional exponent
// ("E" or "D"); the first character that cannot continue the number ends
// it, and a text without one gives 0. A value too large for a float gives
// the largest float, so the arithmetic on it stays finite; one too small
// for a float gives 0.
float numberValueOf(std::string_view text);

// The value of digits with at most one point and no sign or exponent, the
// usual field of the formats read here ("48", "07.03", "123519"), or
// nothing for any other text. Up to 15 digits are exact in a double, and
// with at most 7 after the point the one division stays far enough from a
// float's rounding boundary that rounding the double to a float gives the
// float nearest to the decimal value. Inline: the readers take several
// fields from every line of files of millions.
inline std::optional<float> plainDecimalValue(std::string_view text) {
    constexpr double kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    std::uint64_t digits = 0;
    int count = 0;
    int decimals = -1;  // digits after the point; -1 before a point is seen
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            if (decimals >= 0) ++decimals;
            if (++count > 15 || decimals > 7) return std::nullopt;
        } else if (c == '.' && decimals < 0) {
            decimals = 0;
        } else {
            return std::nullopt;
        }
    }
    if (count == 0) return std::nullopt;
    // A whole number needs no division, which takes longer than the rest.
    if (decimals <= 0) return static_cast<float>(digits);
    return static_cast<float>(static_cast<double>(digits) / kPowersOfTen[decimals]);
}

// numberValueOf, with the usual field read inline.
inline float numberValue(std::string_view text) {
    if (std::optional<float> plain = plainDecimalValue(text)) return *plain;
    return numberValueOf(text);
}

// Toward zero and toward minus infinity. Inline: the map reader rounds
// every point it writes.
inline double truncate(double value) { return std::trunc(value); }
inline double floorOf(double value) { return std::floor(value); }

}  // namespace plotkeep::formats
