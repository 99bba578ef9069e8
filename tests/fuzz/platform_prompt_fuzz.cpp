// promptLine fed any keys: before every key the screen shows the prompt, the
// part of the text typed so far that holds the cursor (one cell for each
// character, a placeholder for one outside ASCII) and the cursor where an
// independent model of the editor has them; the beeps are those the model
// counts (a byte that breaks a UTF-8 character, a character left unfinished,
// a line that would grow past the longest name); and every line given back
// is the typed text read by the field rules (or refused for a comma outside
// quotes, with "Redo from start"). Ctrl-U empties the line; Escape leaves the
// prompt without a value.
//
// Input: the row and the column the prompt starts at, its length, then keys
// (see keysOf).

#include <limits.h>

#include <deque>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/fake_console.h"
#include "platform/prompt.h"

using namespace plotkeep;
using platform::Key;
using platform::Screen;

namespace {

// The longest name the system takes, in bytes.
constexpr std::size_t kLongestLine = PATH_MAX - 1;
constexpr int kCells = Screen::kRows * Screen::kCols;

struct Field {
    std::string value;
    bool refused = false;
};

// Blanks in front are dropped; a quoted field runs to the next quote and
// what follows it to a comma is passed over; a bare one runs to a comma and
// loses its blanks at the end. A comma outside the quotes refuses the line.
Field referenceField(std::string_view line) {
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    Field field;
    if (line.starts_with('"')) {
        std::size_t close = line.find('"', 1);
        field.value = line.substr(1, close == std::string_view::npos ? line.npos : close - 1);
        field.refused = close != std::string_view::npos &&
                        line.substr(close).find(',') != std::string_view::npos;
    } else {
        field.refused = line.find(',') != std::string_view::npos;
        std::size_t last = line.find_last_not_of(' ');
        field.value = line.substr(0, last == std::string_view::npos ? 0 : last + 1);
    }
    return field;
}

int indexOf(int row, int col) { return (row - 1) * Screen::kCols + (col - 1); }

// Whether bytes (the first at least 80h) can begin the UTF-8 form of a
// character the editor takes: one from U+00A0 (no C1 controls) to U+10FFFF,
// no surrogate, in its shortest form. The completions of a prefix are one
// range of code points, from the prefix filled with 80h bytes to the prefix
// filled with BFh bytes; it must meet the code points of that length.
struct Utf8Prefix {
    bool valid = false;
    bool complete = false;
};

Utf8Prefix utf8Prefix(const std::string& bytes) {
    auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = lead >= 0xF8   ? 0
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 0;
    if (length == 0 || bytes.size() > length) return {};
    std::uint32_t low = lead & (0x7Fu >> length);
    std::uint32_t high = low;
    for (std::size_t i = 1; i < length; ++i) {
        std::uint32_t byte = 0x80;
        std::uint32_t top = 0xBF;
        if (i < bytes.size()) {
            byte = top = static_cast<unsigned char>(bytes[i]);
            if (byte < 0x80 || byte > 0xBF) return {};
        }
        low = low << 6 | (byte & 0x3F);
        high = high << 6 | (top & 0x3F);
    }
    static constexpr std::uint32_t kFirst[] = {0, 0, 0xA0, 0x800, 0x10000};
    static constexpr std::uint32_t kLast[] = {0, 0, 0x7FF, 0xFFFF, 0x10FFFF};
    std::uint32_t from = std::max(low, kFirst[length]);
    std::uint32_t to = std::min(high, kLast[length]);
    if (from > to || (from >= 0xD800 && to <= 0xDFFF)) return {};
    return {true, bytes.size() == length};
}

// Checks the screen against the model before it hands out each key, then
// applies the key to the model.
class CheckedConsole : public platform::FakeConsole {
public:
    explicit CheckedConsole(std::string prompt) : prompt_(std::move(prompt) + "? ") {}

    Key readKey() override {
        const Screen& screen = this->screen();
        if (lineStarts_) {
            fuzz::check(screen.nextCol() <= Screen::kCols, "the line starts on a cell");
            start_ = indexOf(screen.row(), screen.col());
            scrollsAtStart_ = screen.scrolls();
            cells_ = kCells - (screen.col() - 1) - 1;
            int promptStart = start_ - static_cast<int>(prompt_.size());
            if (promptStart >= 0)
                for (std::size_t i = 0; i < prompt_.size(); ++i)
                    fuzz::check(cellAt(promptStart + static_cast<int>(i)) == prompt_[i],
                                "the prompt stands before the line", prompt_);
            if (redoShown_) {
                fuzz::check(row(screen.row() - 1) == platform::kRedoFromStart,
                            "a refused line is followed by \"Redo from start\"", dump());
                fuzz::check(screen.col() == static_cast<int>(prompt_.size()) + 1,
                            "the prompt is written again on a row of its own", dump());
            }
            text_.clear();
            cursor_ = 0;
            lineStarts_ = false;
            redoShown_ = false;
        }
        checkScreen();
        fuzz::check(beeps() == beeps_, "a beep for each key refused", joined());

        Key key = FakeConsole::readKey();
        apply(key);
        return key;
    }

    // The values promptLine should give, oldest first.
    std::deque<std::string> values;
    // The texts left with Escape, oldest first.
    std::deque<std::string> escapes;
    int expectedBeeps() const { return beeps_; }

private:
    char cellAt(int index) const {
        return screen().cell(index / Screen::kCols + 1, index % Screen::kCols + 1);
    }

    std::string joined() const {
        std::string all;
        for (const std::string& c : text_) all += c;
        return all;
    }

    // The text shows from some character on, as much of it as the cells
    // hold, with the cursor on its cell; all of it when it fits.
    void checkScreen() const {
        // The text starts higher by a row for every row the screen scrolled.
        int start = start_ - static_cast<int>(screen().scrolls() - scrollsAtStart_) * Screen::kCols;
        int total = static_cast<int>(text_.size());
        int cursorCell = indexOf(screen().row(), screen().col()) - start;
        int first = static_cast<int>(cursor_) - cursorCell;
        fuzz::check(start >= 0 && cursorCell >= 0 && cursorCell <= cells_ && first >= 0,
                    "the cursor stands on the text's cells", joined());
        fuzz::check(total > cells_ || first == 0, "a text that fits is shown whole", joined());
        fuzz::check(first == 0 || total - first >= cells_, "no cells are left empty in front",
                    joined());
        for (int i = 0; i < cells_ && first + i < total; ++i) {
            const std::string& c = text_[static_cast<std::size_t>(first + i)];
            char shown = static_cast<unsigned char>(c[0]) < 0x80 ? c[0] : platform::kPlaceholder;
            fuzz::check(cellAt(start + i) == shown, "the screen shows the text typed", joined());
        }
    }

    void apply(Key key) {
        if (key.is(platform::kEscape)) {
            escapes.push_back(joined());
            pending_.clear();
            lineStarts_ = true;
            return;
        }
        bool highByte = !key.isExtended() && static_cast<unsigned char>(key.ch()) >= 0x80;
        if (highByte) {
            pending_.push_back(key.ch());
            Utf8Prefix prefix = utf8Prefix(pending_);
            if (!prefix.valid) {
                ++beeps_;
                pending_.clear();
            } else if (prefix.complete) {
                insert(pending_);
                pending_.clear();
            }
            return;
        }
        if (!pending_.empty()) {
            ++beeps_;
            pending_.clear();
        }
        if (key.is(platform::kEnter)) {
            Field field = referenceField(joined());
            if (field.refused)
                redoShown_ = true;
            else
                values.push_back(field.value);
            lineStarts_ = true;
            return;
        }
        namespace code = platform::keycode;
        if (key.isExtended()) {
            switch (key.code()) {
                case code::kLeft:
                    if (cursor_ > 0) --cursor_;
                    break;
                case code::kRight:
                    if (cursor_ < text_.size()) ++cursor_;
                    break;
                case code::kHome:
                    cursor_ = 0;
                    break;
                case code::kEnd:
                    cursor_ = text_.size();
                    break;
                case code::kDelete:
                    if (cursor_ < text_.size())
                        text_.erase(text_.begin() + static_cast<long>(cursor_));
                    break;
            }
            return;
        }
        if (key.is('\x15')) {
            text_.clear();
            cursor_ = 0;
            return;
        }
        if (key.is(platform::kBackspace)) {
            if (cursor_ > 0) text_.erase(text_.begin() + static_cast<long>(--cursor_));
            return;
        }
        auto byte = static_cast<unsigned char>(key.ch());
        if (byte < 32 || byte == 127) return;
        insert(std::string(1, key.ch()));
    }

    void insert(const std::string& character) {
        if (joined().size() + character.size() > kLongestLine) {
            ++beeps_;
            return;
        }
        text_.insert(text_.begin() + static_cast<long>(cursor_++), character);
    }

    std::string prompt_;
    bool lineStarts_ = true;
    bool redoShown_ = false;
    int start_ = 0;
    std::uint64_t scrollsAtStart_ = 0;
    int cells_ = 0;
    std::vector<std::string> text_;  // one string per character
    std::size_t cursor_ = 0;         // in characters
    std::string pending_;            // the bytes of an unfinished character
    int beeps_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // Prompts are short texts of the program; here a row of letters.
    std::string prompt(data[2] % 31, 'p');
    CheckedConsole console(prompt);
    console.moveTo(1 + data[0] % Screen::kRows, 1 + data[1] % Screen::kCols);
    for (Key key : fuzz::keysOf(fuzz::bytesOf(data + 3, size - 3))) console.press(key);

    try {
        for (;;) {
            try {
                std::string value = platform::promptLine(console, prompt);
                fuzz::check(console.escapes.empty(), "Escape leaves the prompt", value);
                fuzz::check(!console.values.empty(), "a line is given back only after Enter",
                            value);
                fuzz::check(value == console.values.front(), "the value follows the field rules",
                            console.values.front());
                console.values.pop_front();
            } catch (const platform::PromptEscaped&) {
                fuzz::check(!console.escapes.empty(), "only Escape leaves without a value");
                fuzz::check(console.values.empty(), "a line ended by Enter is given back");
                console.escapes.pop_front();
            }
        }
    } catch (const platform::ScriptEnded&) {
    }
    fuzz::check(console.escapes.empty(), "every Escape leaves the prompt");
    fuzz::check(console.values.empty(), "every line ended by Enter is given back");
    fuzz::check(console.beeps() == console.expectedBeeps(), "a beep for each key refused");
    return 0;
}
