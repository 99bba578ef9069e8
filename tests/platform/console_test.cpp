#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_console.h"

namespace plotkeep::platform {
namespace {

struct MessageCase {
    const char* name;
    std::string before;  // written at row 10, column 1, without a line end
    std::string row10;
    std::string row11;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class WriteMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(WriteMessage, StartsTheNextRowWhenItDoesNotFitOnTheRest) {
    FakeConsole console;
    console.moveTo(10, 1);
    console.write(GetParam().before);
    console.writeMessage("Disk full !");
    EXPECT_EQ(console.row(10), GetParam().row10);
    EXPECT_EQ(console.row(11), GetParam().row11);
    EXPECT_EQ(console.row(12), "");
    EXPECT_EQ(console.screen().col(), 1);
}

const std::string kDots29 = "Converting " + std::string(29, '.');  // up to column 40
const std::string kDots18 = "Converting " + std::string(18, '.');  // 11 columns left
const std::string kDots19 = "Converting " + std::string(19, '.');  // 10 columns left

INSTANTIATE_TEST_SUITE_P(
    Rows, WriteMessage,
    ::testing::Values(MessageCase{"AtColumnOne", "", "Disk full !", ""},
                      MessageCase{"FitsExactly", kDots18, kDots18 + "Disk full !", ""},
                      MessageCase{"OneColumnShort", kDots19, kDots19, "Disk full !"},
                      MessageCase{"AfterAFullRow", kDots29, kDots29, "Disk full !"},
                      MessageCase{"AfterAValue", "(6)...APRS Waypoint Range:   8  ",
                                  "(6)...APRS Waypoint Range:   8", "Disk full !"}),
    [](const auto& param) { return param.param.name; });

TEST(WriteMessage, LongerThanARowWrapsFromColumnOne) {
    FakeConsole console;
    console.write("abc");
    console.writeMessage(std::string(45, 'm'));
    EXPECT_EQ(console.row(1), "abc");
    EXPECT_EQ(console.row(2), std::string(40, 'm'));
    EXPECT_EQ(console.row(3), std::string(5, 'm'));
    EXPECT_EQ(console.screen().row(), 4);
}

// The cursor after a placed text is what a prompt or a message written
// next starts from, and what the terminal shows while a menu waits.
TEST(WriteAt, LeavesTheCursorAfterTheTextOrAtTheNextRow) {
    FakeConsole console;
    console.writeAt(5, "value", 28);
    EXPECT_EQ(console.row(5), std::string(27, ' ') + "value");
    EXPECT_EQ(console.screen().row(), 5);
    EXPECT_EQ(console.screen().col(), 33);
    // A whole row of text and its line end take that one row.
    console.writeLineAt(7, std::string(40, 'x'));
    EXPECT_EQ(console.row(7), std::string(40, 'x'));
    EXPECT_EQ(console.row(8), "");
    EXPECT_EQ(console.screen().row(), 8);
    EXPECT_EQ(console.screen().col(), 1);
}

TEST(WaitForAnyKey, DropsTheKeysTypedBeforeIt) {
    FakeConsole console;
    console.typeAhead("ab");
    console.press(Key::extended(keycode::kF1));
    console.type("z");
    waitForAnyKey(console);
    EXPECT_EQ(console.keysDropped(), 2);
    // The F1 was pressed after the wait began: it is the key waited for.
    EXPECT_TRUE(console.keysLeft());
    EXPECT_EQ(console.readKey(), Key::plain('z'));
}

}  // namespace
}  // namespace plotkeep::platform
