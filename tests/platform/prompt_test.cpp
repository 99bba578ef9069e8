#include "platform/prompt.h"

#include <gtest/gtest.h>

#include "platform/fake_console.h"

namespace plotkeep::platform {
namespace {

Key left() { return Key::extended(keycode::kLeft); }
Key right() { return Key::extended(keycode::kRight); }
Key home() { return Key::extended(keycode::kHome); }
Key end() { return Key::extended(keycode::kEnd); }
Key del() { return Key::extended(keycode::kDelete); }

struct PromptCase {
    const char* name;
    std::vector<Key> keys;
    std::string value;
};

std::vector<Key> typed(std::string_view text) {
    std::vector<Key> keys;
    for (char c : text) keys.push_back(Key::plain(c));
    return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PromptValue : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptValue, GivesTheTypedField) {
    FakeConsole console;
    for (Key key : GetParam().keys) console.press(key);
    console.press(Key::plain(kEnter));
    EXPECT_EQ(promptLine(console, "Name:  "), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Editing, PromptValue,
    ::testing::Values(
        PromptCase{"Plain", typed("TRACK.PLK"), "TRACK.PLK"}, PromptCase{"Empty", {}, ""},
        PromptCase{"BlanksTrimmed", typed("  a b  "), "a b"},
        PromptCase{"Quoted", typed("\"a,b\""), "a,b"},
        PromptCase{"QuotedKeepsBlanks", typed("\" a \""), " a "},
        PromptCase{"UnclosedQuote", typed("\"abc"), "abc"},
        PromptCase{"TextAfterClosingQuoteDropped", typed("\"ab\"cd"), "ab"},
        PromptCase{"Backspace", typed("abx\b"), "ab"},
        PromptCase{"BackspaceAtStartDoesNothing", typed("\bab"), "ab"},
        PromptCase{"InsertAfterLeft", typed("ac") + std::vector{left()} + typed("b"), "abc"},
        PromptCase{"HomeThenType", typed("bc") + std::vector{home()} + typed("a"), "abc"},
        PromptCase{"EndAfterHome", typed("ab") + std::vector{home(), end()} + typed("c"), "abc"},
        PromptCase{"DeleteUnderCursor", typed("abc") + std::vector{home(), del()}, "bc"},
        PromptCase{"RightStopsAtEnd", typed("ab") + std::vector{right(), right()} + typed("c"),
                   "abc"},
        PromptCase{"ControlKeysIgnored", typed("a\x01\tb"), "ab"},
        PromptCase{"OtherExtendedKeysIgnored",
                   typed("a") + std::vector{Key::extended(keycode::kF1)} + typed("b"), "ab"}),
    [](const auto& param) { return param.param.name; });

TEST(Prompt, EchoesThePromptAndTheLineThenEndsTheRow) {
    FakeConsole console;
    console.moveTo(6, 1);
    console.type("ab\bc\r");
    promptLine(console, "Source File: (.PLK)  ");
    EXPECT_EQ(console.row(6), "Source File: (.PLK)  ? ac");
    EXPECT_EQ(console.screen().row(), 7);
    EXPECT_EQ(console.screen().col(), 1);
}

TEST(Prompt, CommaOutsideQuotesIsRefusedAndThePromptRepeats) {
    FakeConsole console;
    console.type("a,b\r\"a,b\"\r");
    EXPECT_EQ(promptLine(console, "File"), "a,b");
    EXPECT_EQ(console.row(1), "File? a,b");
    EXPECT_EQ(console.row(2), std::string(kRedoFromStart));
    EXPECT_EQ(console.row(3), "File? \"a,b\"");
}

TEST(Prompt, CommaAfterAQuotedFieldIsRefused) {
    FakeConsole console;
    console.type("\"a\",b\rok\r");
    EXPECT_EQ(promptLine(console, "File"), "ok");
}

TEST(Prompt, LineLongerThanARowWrapsAndScrollsWithTheScreen) {
    FakeConsole console;
    console.moveTo(25, 1);
    std::string name(60, 'n');
    console.type(name + "\r");
    EXPECT_EQ(promptLine(console, "F"), name);
    // "F? " and 60 characters fill one and a half rows; the Enter scrolls once more.
    EXPECT_EQ(console.row(23), "F? " + std::string(37, 'n'));
    EXPECT_EQ(console.row(24), std::string(23, 'n'));
    EXPECT_EQ(console.row(25), "");
}

TEST(Prompt, EditingInsideAWrappedLineRedrawsIt) {
    FakeConsole console;
    console.moveTo(25, 1);
    console.type(std::string(45, 'x'));
    console.press(home());
    console.type("y");
    console.press(end());
    console.type("\b\r");
    EXPECT_EQ(promptLine(console, "F"), "y" + std::string(44, 'x'));
    EXPECT_EQ(console.row(23), "F? y" + std::string(36, 'x'));
    EXPECT_EQ(console.row(24), std::string(8, 'x'));
}

TEST(Prompt, LineIsLimitedTo255Characters) {
    FakeConsole console;
    console.type(std::string(300, 'a') + "\r");
    EXPECT_EQ(promptLine(console, "F").size(), 255u);
}

}  // namespace
}  // namespace plotkeep::platform
