#pragma once
// The program's 40 x 25 text screen. Activities write into this model; the
// terminal adapter draws it and the fake console lets tests read it.
//
// Rows and columns count from 1. Writing into the last column leaves the
// cursor waiting just past it; the next character goes to the start of the
// following row, while a line end simply moves there. So a text of exactly
// 40 characters followed by a line end takes one row, not two. Wrapping or a
// line end on the bottom row scrolls the screen up by one row.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace plotkeep::platform {

// Stands in one cell for a character the screen cannot show (one outside
// ASCII, one cell for each character of UTF-8 written); the terminal draws
// it as a marked "?".
inline constexpr char kPlaceholder = '\x7f';

class Screen {
public:
    static constexpr int kRows = 25;
    static constexpr int kCols = 40;

    Screen() { clear(); }

    void clear();
    void write(std::string_view text);
    void lineEnd();
    // Out-of-range positions are clamped to the screen.
    void moveTo(int row, int col);

    int row() const { return row_; }
    // The column the cursor is shown in (a waiting wrap shows in column 40).
    int col() const { return col_ > kCols ? kCols : col_; }
    // The column the next character goes to, 41 while a wrap is waiting.
    int nextCol() const { return col_; }

    char cell(int row, int col) const { return cells_[index(row, col)]; }
    // The 40 cells of a row, trailing blanks included.
    std::string rowText(int row) const;
    // How many times the screen has scrolled since it was made: lets a line
    // editor follow its text when it scrolls up.
    std::uint64_t scrolls() const { return scrolls_; }

private:
    static int index(int row, int col) { return (row - 1) * kCols + (col - 1); }
    void put(char c);
    void scrollUp();

    std::array<char, kRows * kCols> cells_{};
    int row_ = 1;
    int col_ = 1;
    std::uint64_t scrolls_ = 0;
};

}  // namespace plotkeep::platform
