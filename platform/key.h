#pragma once
// A key as the console reports it: one character for an ordinary key, or a
// zero byte followed by a code for a function or cursor key. The codes are
// the PC keyboard scan codes, so an extended key can never equal a menu key.

#include <string>

namespace plotkeep::platform {

namespace keycode {
inline constexpr unsigned char kF1 = 59;  // F1..F10 are 59..68
inline constexpr unsigned char kHome = 71;
inline constexpr unsigned char kUp = 72;
inline constexpr unsigned char kPageUp = 73;
inline constexpr unsigned char kLeft = 75;
inline constexpr unsigned char kRight = 77;
inline constexpr unsigned char kEnd = 79;
inline constexpr unsigned char kDown = 80;
inline constexpr unsigned char kPageDown = 81;
inline constexpr unsigned char kInsert = 82;
inline constexpr unsigned char kDelete = 83;
inline constexpr unsigned char kF11 = 133;
inline constexpr unsigned char kF12 = 134;
}  // namespace keycode

inline constexpr char kEnter = '\r';
inline constexpr char kBackspace = '\b';
inline constexpr char kEscape = '\x1b';

class Key {
public:
    static constexpr Key plain(char c) { return Key(c, false); }
    static constexpr Key extended(unsigned char code) { return Key(static_cast<char>(code), true); }

    constexpr bool isExtended() const { return extended_; }
    // The character of an ordinary key; meaningless for an extended one.
    constexpr char ch() const { return value_; }
    constexpr unsigned char code() const { return static_cast<unsigned char>(value_); }

    // True only for the ordinary key c: an extended key never matches.
    constexpr bool is(char c) const { return !extended_ && value_ == c; }

    constexpr bool operator==(const Key&) const = default;

private:
    constexpr Key(char value, bool extended) : value_(value), extended_(extended) {}
    char value_;
    bool extended_;
};

}  // namespace plotkeep::platform
