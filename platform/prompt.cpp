#include "platform/prompt.h"

#include <limits.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/text_field.h"

namespace plotkeep::platform {
namespace {

constexpr int kCells = Screen::kRows * Screen::kCols;
// Ctrl-U, which empties the line in a shell's line editor too.
constexpr char kEmptyLine = '\x15';
// The longest name the system takes, its closing zero byte not counted.
constexpr std::size_t kMaxNameLength = PATH_MAX - 1;

// The keys of one character typed in UTF-8, a byte at a time: the bytes of a
// character outside ASCII arrive as keys of their own. Only whole, valid
// characters come out, so no name with a broken character is ever made.
class Utf8Assembler {
public:
    enum class Step { partial, complete, invalid };

    // Takes the next byte of a character that begins with a byte >= 0x80.
    Step take(unsigned char byte) {
        if (pending_.empty()) {
            expected_ = lengthFromLead(byte);
            if (expected_ == 0) return Step::invalid;
        } else if (!continues(byte)) {
            pending_.clear();
            return Step::invalid;
        }
        pending_.push_back(static_cast<char>(byte));
        return pending_.size() == expected_ ? Step::complete : Step::partial;
    }
    bool pending() const { return !pending_.empty(); }
    // The finished character; the assembler is empty again afterwards.
    std::string take() { return std::exchange(pending_, {}); }
    // Drops an unfinished character; true when there was one.
    bool drop() { return !std::exchange(pending_, {}).empty(); }

private:
    static std::size_t lengthFromLead(unsigned char byte) {
        if (byte >= 0xC2 && byte <= 0xDF) return 2;
        if (byte >= 0xE0 && byte <= 0xEF) return 3;
        if (byte >= 0xF0 && byte <= 0xF4) return 4;
        return 0;  // a continuation byte, an overlong lead or beyond U+10FFFF
    }

    // Whether byte may follow what is pending: a continuation byte, and
    // after some leads only a part of that range (no overlong forms, no
    // surrogates, nothing beyond U+10FFFF, no C1 control characters).
    bool continues(unsigned char byte) const {
        if (byte < 0x80 || byte > 0xBF) return false;
        if (pending_.size() > 1) return true;
        switch (static_cast<unsigned char>(pending_[0])) {
            case 0xC2:
                return byte >= 0xA0;
            case 0xE0:
                return byte >= 0xA0;
            case 0xED:
                return byte <= 0x9F;
            case 0xF0:
                return byte >= 0x90;
            case 0xF4:
                return byte <= 0x8F;
            default:
                return true;
        }
    }

    std::string pending_;
    std::size_t expected_ = 0;
};

// The start of the character after the one at index.
std::size_t nextUnit(const std::string& text, std::size_t index) {
    if (index >= text.size()) return text.size();
    ++index;
    while (index < text.size() && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) ++index;
    return index;
}

// The start of the character before index.
std::size_t previousUnit(const std::string& text, std::size_t index) {
    if (index == 0) return 0;
    --index;
    while (index > 0 && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) --index;
    return index;
}

// Echoes the line being typed, one cell for each character (a placeholder
// for one outside ASCII, which the screen cannot show). The text starts
// where the cursor stood after the prompt and may wrap over several rows;
// when it scrolls the screen, the start moves up with it. A text longer than
// the screen can hold shows the part around the cursor.
class LineEditor {
public:
    explicit LineEditor(Console& console) : console_(console) {
        const Screen& screen = console.screen();
        if (screen.nextCol() > Screen::kCols) console.writeLine();
        start_ = (screen.row() - 1) * Screen::kCols + (screen.col() - 1);
        // Keep the text shown and the cursor after it on the screen even
        // when it has scrolled up to the top row.
        cells_ = static_cast<std::size_t>(kCells - (screen.col() - 1) - 1);
    }

    std::string run() {
        for (;;) {
            Key key = console_.readKey();
            if (key.is(kEnter)) break;
            edit(key);
        }
        if (utf8_.drop()) console_.beep();
        // The row after the end of the text, which may lie past what the
        // screen shows of a long one.
        cursor_ = text_.size();
        if (unitsBefore(text_.size()) > cells_) redraw();
        placeCursor(cellOf(text_.size()));
        console_.writeLine();
        return text_;
    }

private:
    void edit(Key key) {
        if (key.is(kEscape)) throw PromptEscaped{};
        if (!key.isExtended() && static_cast<unsigned char>(key.ch()) >= 0x80)
            return takeUtf8(static_cast<unsigned char>(key.ch()));
        if (utf8_.drop()) console_.beep();
        if (key.isExtended()) {
            switch (key.code()) {
                case keycode::kLeft:
                    cursor_ = previousUnit(text_, cursor_);
                    break;
                case keycode::kRight:
                    cursor_ = nextUnit(text_, cursor_);
                    break;
                case keycode::kHome:
                    cursor_ = 0;
                    break;
                case keycode::kEnd:
                    cursor_ = text_.size();
                    break;
                case keycode::kDelete:
                    text_.erase(cursor_, nextUnit(text_, cursor_) - cursor_);
                    break;
                default:
                    return;
            }
        } else if (key.is(kEmptyLine)) {
            // The blanks wipe what the screen shows of the text.
            std::size_t shown = std::min(unitsBefore(text_.size()) - first_, cells_);
            text_.clear();
            cursor_ = 0;
            first_ = 0;
            placeCursor(0);
            console_.write(std::string(shown, ' '));
        } else if (key.is(kBackspace)) {
            if (cursor_ == 0) return;
            std::size_t before = previousUnit(text_, cursor_);
            text_.erase(before, cursor_ - before);
            cursor_ = before;
        } else {
            auto byte = static_cast<unsigned char>(key.ch());
            if (byte < 32 || byte == 127) return;
            insert(std::string(1, key.ch()));
        }
        redraw();
    }

    void takeUtf8(unsigned char byte) {
        switch (utf8_.take(byte)) {
            case Utf8Assembler::Step::partial:
                return;
            case Utf8Assembler::Step::invalid:
                console_.beep();
                return;
            case Utf8Assembler::Step::complete:
                insert(utf8_.take());
                redraw();
                return;
        }
    }

    // What would make the line longer than a name can be is refused with a
    // beep, not dropped unnoticed.
    void insert(const std::string& character) {
        if (text_.size() + character.size() > kMaxNameLength) {
            console_.beep();
            return;
        }
        text_.insert(cursor_, character);
        cursor_ += character.size();
    }

    // The number of characters before the byte index.
    std::size_t unitsBefore(std::size_t index) const {
        std::size_t units = 0;
        for (std::size_t i = 0; i < index; i = nextUnit(text_, i)) ++units;
        return units;
    }

    // The cell, counted from the start of the text on screen, of the
    // character at the byte index.
    int cellOf(std::size_t index) const { return static_cast<int>(unitsBefore(index) - first_); }

    void redraw() {
        // The part shown follows the cursor once the text outgrows its
        // cells; the cell after the last one shown holds the cursor at the
        // end.
        std::size_t cursorUnit = unitsBefore(cursor_);
        std::size_t total = unitsBefore(text_.size());
        std::size_t reach = cursorUnit == total ? cells_ : cells_ - 1;
        if (cursorUnit < first_) first_ = cursorUnit;
        if (cursorUnit > first_ + reach) first_ = cursorUnit - reach;
        if (total < first_ + cells_) first_ = total > cells_ ? total - cells_ : 0;

        std::string shown;
        std::size_t unit = 0;
        for (std::size_t i = 0; i < text_.size() && unit < first_ + cells_;
             i = nextUnit(text_, i), ++unit) {
            if (unit < first_) continue;
            auto byte = static_cast<unsigned char>(text_[i]);
            shown.push_back(byte < 0x80 ? text_[i] : kPlaceholder);
        }
        placeCursor(0);
        std::uint64_t before = console_.screen().scrolls();
        // The blank after the text wipes a character just deleted.
        console_.write(shown + ' ');
        start_ -= static_cast<int>(console_.screen().scrolls() - before) * Screen::kCols;
        placeCursor(static_cast<int>(cursorUnit - first_));
    }

    void placeCursor(int cell) {
        int at = start_ + cell;
        console_.moveTo(at / Screen::kCols + 1, at % Screen::kCols + 1);
    }

    Console& console_;
    std::string text_;
    std::size_t cursor_ = 0;  // a byte index at the start of a character
    std::size_t first_ = 0;   // the first character shown
    std::size_t cells_ = 0;   // how many characters fit on the screen
    int start_ = 0;
    Utf8Assembler utf8_;
};

}  // namespace

std::string promptLine(Console& console, std::string_view prompt) {
    for (;;) {
        console.write(prompt);
        console.write("? ");
        std::string line = LineEditor(console).run();
        std::size_t pos = 0;
        TextField field = readTextField(line, pos);
        if (!field.endedByComma) return field.value;
        console.writeLine(kRedoFromStart);
    }
}

}  // namespace plotkeep::platform
