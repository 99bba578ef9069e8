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

}  // namespace
}  // namespace plotkeep::platform
