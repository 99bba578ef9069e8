/*
 * Models the screen as one array of cells, row after row, with a cursor that wraps and scrolls as
 * text is written.
 */
#include "platform/screen.h"

#include <algorithm>

namespace plotkeep::platform {

void Screen::clear() {
    cells_.fill(' ');
    row_ = 1;
    col_ = 1;
}

void Screen::write(std::string_view text) {
    for (char c : text) put(c);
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
