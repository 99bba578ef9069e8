#include "platform/screen.h"

#include <algorithm>

namespace plotkeep::platform {

void Screen::clear() {
    cells_.fill(' ');
    row_ = 1;
    col_ = 1;
}

// A character outside ASCII takes one cell, however many bytes its UTF-8
// has: a byte that continues a character adds nothing.
void Screen::write(std::string_view text) {
    int continuing = 0;  // bytes still to come of the character
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (continuing > 0 && (byte & 0xC0) == 0x80) {
            --continuing;
            continue;
        }
        continuing = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        put(byte < 0x80 ? c : kPlaceholder);
    }
}

void Screen::put(char c) {
    // A full row leaves col_ at kCols + 1 and the wrap waits for the next character, so filling
    // the bottom row does not scroll yet.
    if (col_ > kCols) lineEnd();
    cells_[index(row_, col_)] = c;
    ++col_;
}

void Screen::lineEnd() {
    col_ = 1;
    if (row_ < kRows)
        ++row_;
    else
        scrollUp();
}

void Screen::scrollUp() {
    std::copy(cells_.begin() + kCols, cells_.end(), cells_.begin());
    std::fill(cells_.end() - kCols, cells_.end(), ' ');
    ++scrolls_;
}

void Screen::moveTo(int row, int col) {
    row_ = std::clamp(row, 1, kRows);
    col_ = std::clamp(col, 1, kCols);
}

std::string Screen::rowText(int row) const {
    auto first = cells_.begin() + index(row, 1);
    return std::string(first, first + kCols);
}

}  // namespace plotkeep::platform
