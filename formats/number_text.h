#pragma once
// How numbers become text on the screen and in files: a sign position (a
// blank or "-"), at most 7 significant digits for a float (16 for a double),
// no "0" before the decimal point, and an exponent form ("E", or "D" for a
// double) for very large and very small values.

#include <cstdint>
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
// The decimal digits of value with "0" in front up to width characters;
// never shortens.
std::string zeroPadded(std::uint64_t value, int width);

// The value of the number a text begins with: leading blanks skipped, then
// an optional sign, digits with at most one point and an optional exponent
// ("E" or "D"); the first character that cannot continue the number ends
// it, and a text without one gives 0. A value too large for a float gives
// the largest float, so the arithmetic on it stays finite.
float numberValue(std::string_view text);

// Toward zero, toward minus infinity, and to the nearest with halves to even.
double truncate(double value);
double floorOf(double value);
double roundHalfEven(double value);

}  // namespace plotkeep::formats
