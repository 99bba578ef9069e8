/*
 * Scripts keys into a FakeConsole and checks what promptLine makes of them: the value returned,
 * the cells on the screen and the number of beeps. The keys have to be queued before the call,
 * since promptLine reads them until Enter ends an accepted line or Escape throws PromptEscaped. A
 * script that runs out earlier throws ScriptEnded, which some tests use to look at the screen in
 * the middle of an edit. Two parameterised suites cover editing and UTF-8 input; the single tests
 * cover echo, commas, wrapping, scrolling and the length limit.
 */
#include "platform/prompt.h"

#include <gtest/gtest.h>
#include <limits.h>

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

// GoogleTest finds PrintTo by the argument's type, so it has to stay in the namespace of
// PromptCase. With it a failing case is shown by its name instead of a dump of its bytes.
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

// Makes one plain key of each byte, so "\b" or "\x15" in the text acts as an editing key. Cursor
// keys are extended keys and cannot be written this way; they are joined on with operator+.
std::vector<Key> typed(std::string_view text) {
    std::vector<Key> keys;
    for (char c : text) keys.push_back(Key::plain(c));
    return keys;
}

// Joins key sequences in the order they are pressed: typed("ac") + {left} + typed("b") gives a, c,
// left, b, which puts the b between the two letters. The left side is taken by value, so appending
// changes no caller's vector.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PromptValue : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptValue, GivesTheTypedField) {
    FakeConsole console;
    for (Key key : GetParam().keys) console.press(key);
    // Enter is added here for every case, so a case must not bring its own: promptLine would
    // return at the first one and leave the rest unread.
    console.press(Key::plain(kEnter));
    EXPECT_EQ(promptLine(console, "Name:  "), GetParam().value);
}

// Blanks are trimmed outside quotes and kept inside them, and the closing quote ends the field, so
// "ab"cd gives ab. Ctrl-U drops the text on both sides of the cursor: after abc and left, the c
// goes too and only the x typed next remains. The last argument names each test after its case, so
// names must be unique and made of letters and digits.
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
        PromptCase{"CtrlUEmptiesTheLine", typed("abc") + std::vector{left()} + typed("\x15x"), "x"},
        PromptCase{"OtherExtendedKeysIgnored",
                   typed("a") + std::vector{Key::extended(keycode::kF1)} + typed("b"), "ab"}),
    [](const auto& param) { return param.param.name; });

TEST(Prompt, EchoesThePromptAndTheLineThenEndsTheRow) {
    FakeConsole console;
    console.moveTo(6, 1);
    // The backspace takes the b off the screen as well as out of the value, which leaves "ac"
    // after the "? " that promptLine puts behind the prompt.
    console.type("ab\bc\r");
    promptLine(console, "Source File: (.PLK)  ");
    EXPECT_EQ(console.row(6), "Source File: (.PLK)  ? ac");
    EXPECT_EQ(console.screen().row(), 7);
    EXPECT_EQ(console.screen().col(), 1);
}

TEST(Prompt, EscapeLeavesWithoutAValue) {
    // Escape is tried on an empty line, after text, at the prompt repeated for a refused comma,
    // and after the first byte of an unfinished character.
    for (std::string keys : {"\x1b", "abc\x1b", "a,b\r\x1b", "ab\xc3\x1b"}) {
        FakeConsole console;
        console.moveTo(6, 1);
        console.type(keys + "x\r");
        EXPECT_THROW(promptLine(console, "Target File: (.TRK)  "), PromptEscaped) << keys;
        // The x and Enter queued behind Escape must still be there: the prompt may not swallow
        // keys meant for whatever reads next.
        EXPECT_TRUE(console.keysLeft()) << keys;
        // Holds for the lone \xc3 too: Escape drops an unfinished character silently, while Enter
        // after one beeps.
        EXPECT_EQ(console.beeps(), 0) << keys;
    }
}

// The blanks after the emptied line wipe every cell the text stood on,
// also where it ran over several rows.
TEST(Prompt, CtrlUWipesTheTextFromTheScreen) {
    FakeConsole console;
    console.moveTo(6, 1);
    // "File  ? " takes 8 cells, so 32 of the 60 characters stand on row 6 and 28 on row 7. The b
    // typed after Ctrl-U lands in column 9 and leaves the cursor in column 10.
    console.type(std::string(60, 'a') + "\x15" + "b");
    // Without an Enter the script runs out during the edit, and the cursor can be checked where
    // the typing left it, not on the row below.
    EXPECT_THROW(promptLine(console, "File  "), ScriptEnded);
    EXPECT_EQ(console.row(6), "File  ? b");
    EXPECT_EQ(console.row(7), "");
    EXPECT_EQ(console.screen().row(), 6);
    EXPECT_EQ(console.screen().col(), 10);
}

TEST(Prompt, CommaOutsideQuotesIsRefusedAndThePromptRepeats) {
    FakeConsole console;
    // The same text is typed twice: bare, its comma makes the line refused; in quotes, the comma
    // belongs to the field.
    console.type("a,b\r\"a,b\"\r");
    EXPECT_EQ(promptLine(console, "File"), "a,b");
    EXPECT_EQ(console.row(1), "File? a,b");
    EXPECT_EQ(console.row(2), std::string(kRedoFromStart));
    EXPECT_EQ(console.row(3), "File? \"a,b\"");
}

TEST(Prompt, CommaAfterAQuotedFieldIsRefused) {
    FakeConsole console;
    // Text after a closing quote is dropped without complaint, but a comma there still refuses the
    // line, so the value comes from the second one.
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
    // Beside "F? " 40 - 3 = 37 characters fit, and the other 23 wrap. The prompt began on row 25,
    // so the wrap moved it to row 24 and Enter to row 23.
    EXPECT_EQ(console.row(24), std::string(23, 'n'));
    EXPECT_EQ(console.row(25), "");
}

TEST(Prompt, EditingInsideAWrappedLineRedrawsIt) {
    FakeConsole console;
    console.moveTo(25, 1);
    console.type(std::string(45, 'x'));
    console.press(home());
    // The y makes 46 characters, 37 on the first row and 9 on the second, so an x must move across
    // the row's end. The backspace at the end then leaves 8 there.
    console.type("y");
    console.press(end());
    console.type("\b\r");
    EXPECT_EQ(promptLine(console, "F"), "y" + std::string(44, 'x'));
    EXPECT_EQ(console.row(23), "F? y" + std::string(36, 'x'));
    EXPECT_EQ(console.row(24), std::string(8, 'x'));
}

TEST(Prompt, NameOf304CharactersKeepsItsExtension) {
    FakeConsole console;
    // With "F? " the name takes 307 cells and so runs over eight rows, but it stays below the
    // limit and no key is refused.
    std::string name = std::string(300, 'n') + ".plk";
    console.type(name + "\r");
    EXPECT_EQ(promptLine(console, "F"), name);
    EXPECT_EQ(console.beeps(), 0);
}

TEST(Prompt, LineStopsAtThePathLimitWithABeepForEachKeyRefused) {
    FakeConsole console;
    console.type(std::string(PATH_MAX + 10, 'a') + "\r");
    // PATH_MAX counts the terminating null, so a name has at most PATH_MAX - 1 bytes. Of the
    // PATH_MAX + 10 keys, 11 are refused.
    EXPECT_EQ(promptLine(console, "F"), std::string(PATH_MAX - 1, 'a'));
    EXPECT_EQ(console.beeps(), 11);
}

TEST(Prompt, CharacterThatWouldPassThePathLimitIsRefusedWhole) {
    FakeConsole console;
    // One byte is still free, too little for the two of \xC3\xA4. Both are refused with a single
    // beep, and the b then takes the free byte; keeping the first byte alone would leave a broken
    // character in the name.
    console.type(std::string(PATH_MAX - 2, 'a') + "\xC3\xA4" + "b\r");
    EXPECT_EQ(promptLine(console, "F"), std::string(PATH_MAX - 2, 'a') + "b");
    EXPECT_EQ(console.beeps(), 1);
}

// The whole screen as one text of 1000 cells.
std::string screenText(const FakeConsole& console) {
    std::string all;
    // rowText keeps the trailing blanks, so each row adds exactly 40 cells and a position in the
    // text maps to a cell.
    for (int row = 1; row <= Screen::kRows; ++row) all += console.screen().rowText(row);
    return all;
}

// Edits a line, stopping before Enter.
void editWithoutEnter(FakeConsole& console) {
    // Only the end of the script is expected here; a PromptEscaped would pass through and fail the
    // test.
    try {
        promptLine(console, "F");
    } catch (const ScriptEnded&) {
    }
}

// A line longer than the screen shows the part around the cursor: "F? "
// stays on row 1, and the 996 cells after it show 996 characters, with the
// cursor in the cell after the last one at the end of the line.
TEST(Prompt, LineLongerThanTheScreenShowsThePartAtTheCursor) {
    std::string text;
    // Running letters instead of one repeated character make a view that is off by a cell show up.
    for (int i = 0; i < 1100; ++i) text.push_back(static_cast<char>('a' + i % 26));

    FakeConsole atEnd;
    atEnd.moveTo(25, 1);
    atEnd.type(text);
    editWithoutEnter(atEnd);
    // The first 1100 - 996 = 104 characters are out of view, and the blank at the end is the
    // cursor's cell.
    EXPECT_EQ(screenText(atEnd), "F? " + text.substr(1100 - 996) + " ");
    EXPECT_EQ(atEnd.screen().row(), 25);
    EXPECT_EQ(atEnd.screen().col(), 40);

    FakeConsole atHome;
    atHome.moveTo(25, 1);
    atHome.type(text);
    atHome.press(home());
    editWithoutEnter(atHome);
    // The last cell stays blank here as well, although 104 more characters follow the part shown.
    EXPECT_EQ(screenText(atHome), "F? " + text.substr(0, 996) + " ");
    EXPECT_EQ(atHome.screen().row(), 1);
    EXPECT_EQ(atHome.screen().col(), 4);
}

TEST(Prompt, LongLineIsGivenWholeAfterEnterAnywhere) {
    FakeConsole console;
    std::string text(1500, 'x');
    console.type(text);
    console.press(home());
    // Enter comes with the cursor just behind the y and most of the line out of view; the value
    // must be the whole line, not the part on the screen.
    console.type("y\r");
    EXPECT_EQ(promptLine(console, "F"), "y" + text);
    EXPECT_EQ(console.screen().col(), 1);
}

struct Utf8Case {
    const char* name;
    std::string typed;  // one key per byte
    std::vector<Key> then;
    std::string value;
    // Refusals, not bytes, are counted: \xC2\x85 costs one beep, the three bytes of \xED\xA0\x80
    // two and the four of \xF4\x90\x80\x80 three.
    int beeps;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class PromptUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(PromptUtf8, TakesWholeCharactersOnly) {
    FakeConsole console;
    console.type(GetParam().typed);
    for (Key key : GetParam().then) console.press(key);
    // Enter also settles a character still waiting for bytes: "a\xE2\x82" gives "a" and one beep.
    console.press(Key::plain(kEnter));
    EXPECT_EQ(promptLine(console, "F"), GetParam().value);
    EXPECT_EQ(console.beeps(), GetParam().beeps);
}

// "\xC3\xA4" is a-umlaut, "\xE2\x82\xAC" the euro sign, "\xF0\x9F\x98\x80" a
// character beyond the 16-bit range.
INSTANTIATE_TEST_SUITE_P(
    Characters, PromptUtf8,
    ::testing::Values(Utf8Case{"TwoBytes", "\xC3\xA4.trk", {}, "\xC3\xA4.trk", 0},
                      Utf8Case{"ThreeAndFourBytes",
                               "\xE2\x82\xAC\xF0\x9F\x98\x80",
                               {},
                               "\xE2\x82\xAC\xF0\x9F\x98\x80",
                               0},
                      Utf8Case{"BackspaceRemovesTheWholeCharacter", "a\xC3\xA4\b", {}, "a", 0},
                      Utf8Case{"DeleteRemovesTheWholeCharacter",
                               "\xE2\x82\xAC"
                               "b",
                               {home(), del()},
                               "b",
                               0},
                      Utf8Case{"LeftStepsOverTheWholeCharacter",
                               "\xC3\xA4"
                               "c",
                               std::vector{left(), left()} + typed("b"),
                               "b\xC3\xA4"
                               "c",
                               0},
                      Utf8Case{"RightStepsOverTheWholeCharacter",
                               "\xC3\xA4"
                               "c",
                               std::vector{home(), right()} + typed("b"),
                               "\xC3\xA4"
                               "bc",
                               0},
                      Utf8Case{"LoneContinuationByteRefused",
                               "a\xA4"
                               "b",
                               {},
                               "ab",
                               1},
                      Utf8Case{"CutCharacterRefused",
                               "\xC3"
                               "ab",
                               {},
                               "ab",
                               1},
                      Utf8Case{"CutCharacterAtEnterRefused", "a\xE2\x82", {}, "a", 1},
                      Utf8Case{"CutByAnExtendedKeyRefused", "a\xC3",
                               std::vector{left()} + typed("b"), "ba", 1},
                      Utf8Case{"OverlongFormRefused",
                               "\xC0\xAF"
                               "a",
                               {},
                               "a",
                               2},
                      Utf8Case{"SurrogateRefused",
                               "\xED\xA0\x80"
                               "a",
                               {},
                               "a",
                               2},
                      Utf8Case{"BeyondTheLastCharacterRefused",
                               "\xF4\x90\x80\x80"
                               "a",
                               {},
                               "a",
                               3},
                      Utf8Case{"LatinOneByteRefused",
                               "\xE4"
                               "b",
                               {},
                               "b",
                               1},
                      Utf8Case{"C1ControlRefused",
                               "\xC2\x85"
                               "a",
                               {},
                               "a",
                               1}),
    [](const auto& param) { return param.param.name; });

TEST(Prompt, CharacterOutsideAsciiTakesOnePlaceholderCell) {
    FakeConsole console;
    // Five bytes make two characters and so two cells. The four backspaces have to remove just
    // ".trk"; counting cells by bytes would put the cursor in the wrong place.
    console.type("\xC3\xA4\xE2\x82\xAC.trk\b\b\b\b\r");
    EXPECT_EQ(promptLine(console, "F"), "\xC3\xA4\xE2\x82\xAC");
    EXPECT_EQ(console.row(1), std::string("F? ") + kPlaceholder + kPlaceholder);
}

}  // namespace
}  // namespace plotkeep::platform
