/*
 * Writes text to a Screen of 25 rows and 40 columns and checks cells, cursor and scroll count.
 * Most cases turn on the waiting wrap: a character in column 40 leaves the cursor there, and the
 * next character moves to the new row first.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

namespace plotkeep::platform {
namespace {

TEST(Screen, TextPastTheLastColumnGoesOnAtTheNextRow) {
    Screen screen;
    screen.write(std::string(41, 'x'));
    EXPECT_EQ(screen.rowText(1), std::string(40, 'x'));
    EXPECT_EQ(screen.rowText(2), "x" + std::string(39, ' '));
    EXPECT_EQ(screen.row(), 2);
    EXPECT_EQ(screen.col(), 2);
}

// "ü" showed as one "?" at the prompt and as two in a heading: every
// character outside ASCII takes one cell, however many bytes it has.
TEST(Screen, ACharacterOutsideAsciiTakesOneCell) {
    Screen screen;
    screen.write("M\xC3\xBCnchen \xE2\x82\xAC\xF0\x9F\x98\x80!");
    const std::string p(1, kPlaceholder);
    EXPECT_EQ(screen.rowText(1).substr(0, 13), "M" + p + "nchen " + p + p + "!  ");
    EXPECT_EQ(screen.col(), 12);
    // A byte that continues nothing is a character of its own.
    screen.write("\xBC\xC3");
    // \xC3 opens a character whose second byte has not come, and it takes a cell as well.
    EXPECT_EQ(screen.rowText(1).substr(11, 3), p + p + " ");
}

TEST(Screen, AFullRowAndALineEndTakeOneRow) {
    Screen screen;
    screen.write(std::string(40, 'x'));
    EXPECT_EQ(screen.row(), 1);
    EXPECT_EQ(screen.col(), 40);
    // The wrap is still waiting, so the line end uses it up; otherwise y would land on row 3 and
    // leave row 2 blank.
    screen.lineEnd();
    screen.write("y");
    EXPECT_EQ(screen.rowText(2).substr(0, 2), "y ");
}

TEST(Screen, LineEndOnTheBottomRowScrollsUp) {
    Screen screen;
    for (int r = 1; r <= 25; ++r) {
        screen.moveTo(r, 1);
        screen.write("row" + std::to_string(r));
    }
    // The cursor is on row 25 after "row25", so there is no row to go to: "row1" is lost and the
    // others move up.
    screen.lineEnd();
    EXPECT_EQ(screen.rowText(1).substr(0, 4), "row2");
    EXPECT_EQ(screen.rowText(24).substr(0, 5), "row25");
    EXPECT_EQ(screen.rowText(25), std::string(40, ' '));
    EXPECT_EQ(screen.row(), 25);
    EXPECT_EQ(screen.col(), 1);
    EXPECT_EQ(screen.scrolls(), 1u);
}

TEST(Screen, WrappingOffTheBottomRightCellScrolls) {
    Screen screen;
    screen.moveTo(25, 40);
    // The a fills the last cell without scrolling. The b then scrolls, which carries the a to row
    // 24.
    screen.write("ab");
    EXPECT_EQ(screen.cell(24, 40), 'a');
    EXPECT_EQ(screen.cell(25, 1), 'b');
    EXPECT_EQ(screen.scrolls(), 1u);
}

TEST(Screen, ClearBlanksAndHomesTheCursor) {
    Screen screen;
    screen.moveTo(10, 10);
    screen.write("text");
    screen.clear();
    EXPECT_EQ(screen.rowText(10), std::string(40, ' '));
    EXPECT_EQ(screen.row(), 1);
    EXPECT_EQ(screen.col(), 1);
}

TEST(Screen, MoveToClampsToTheScreen) {
    Screen screen;
    // Row and column are clamped separately: 0 becomes 1 and 99 becomes 40.
    screen.moveTo(0, 99);
    EXPECT_EQ(screen.row(), 1);
    EXPECT_EQ(screen.col(), 40);
    screen.moveTo(30, -1);
    EXPECT_EQ(screen.row(), 25);
    EXPECT_EQ(screen.col(), 1);
}

TEST(Screen, MoveToCancelsAWaitingWrap) {
    Screen screen;
    screen.write(std::string(40, 'x'));
    screen.moveTo(1, 40);
    // Were the wrap still waiting, y would go to row 2 instead of replacing the last x.
    screen.write("y");
    EXPECT_EQ(screen.cell(1, 40), 'y');
    EXPECT_EQ(screen.row(), 1);
}

}  // namespace
}  // namespace plotkeep::platform
