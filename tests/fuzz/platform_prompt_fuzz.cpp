// promptLine fed any keys: before every key the screen shows the prompt, the
// text typed so far and the cursor where an independent model of the editor
// has them, and every line given back is the typed text read by the field
// rules (or refused for a comma outside quotes, with "Redo from start").
//
// Input: the row and the column the prompt starts at, its length, then keys
// (see keysOf).

#include <deque>
#include <string>

#include "fuzz_support.h"
#include "platform/fake_console.h"
#include "platform/prompt.h"

using namespace plotkeep;
using platform::Key;
using platform::Screen;

namespace {

constexpr std::size_t kLongestLine = 255;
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
        for (std::size_t i = 0; i < text_.size(); ++i)
            fuzz::check(cellAt(start_ + static_cast<int>(i)) == text_[i],
                        "the screen shows the text typed", text_);
        fuzz::check(indexOf(screen.row(), screen.col()) == start_ + static_cast<int>(cursor_),
                    "the cursor stands at its place in the text", text_);

        Key key = FakeConsole::readKey();
        apply(key);
        return key;
    }

    // The values promptLine should give, oldest first.
    std::deque<std::string> values;

private:
    char cellAt(int index) const {
        return screen().cell(index / Screen::kCols + 1, index % Screen::kCols + 1);
    }

    void apply(Key key) {
        if (key.is(platform::kEnter)) {
            Field field = referenceField(text_);
            if (field.refused)
                redoShown_ = true;
            else
                values.push_back(field.value);
            lineStarts_ = true;
            return;
        }
        if (!edit(key)) return;
        // The editor writes the text and one blank from its start; what runs
        // past the bottom row scrolls the screen, and the start with it.
        int last = start_ + static_cast<int>(text_.size());
        if (last >= kCells) start_ -= (last / Screen::kCols - (Screen::kRows - 1)) * Screen::kCols;
    }

    // False for a key the editor ignores without drawing.
    bool edit(Key key) {
        namespace code = platform::keycode;
        if (key.isExtended()) {
            switch (key.code()) {
                case code::kLeft:
                    if (cursor_ > 0) --cursor_;
                    return true;
                case code::kRight:
                    if (cursor_ < text_.size()) ++cursor_;
                    return true;
                case code::kHome:
                    cursor_ = 0;
                    return true;
                case code::kEnd:
                    cursor_ = text_.size();
                    return true;
                case code::kDelete:
                    if (cursor_ < text_.size()) text_.erase(cursor_, 1);
                    return true;
            }
            return false;
        }
        if (key.is(platform::kBackspace)) {
            if (cursor_ == 0) return false;
            text_.erase(--cursor_, 1);
            return true;
        }
        auto byte = static_cast<unsigned char>(key.ch());
        if (byte < 32 || byte == 127 || text_.size() >= kLongestLine) return false;
        text_.insert(cursor_++, 1, key.ch());
        return true;
    }

    std::string prompt_;
    bool lineStarts_ = true;
    bool redoShown_ = false;
    int start_ = 0;
    std::string text_;
    std::size_t cursor_ = 0;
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
            std::string value = platform::promptLine(console, prompt);
            fuzz::check(!console.values.empty(), "a line is given back only after Enter", value);
            fuzz::check(value == console.values.front(), "the value follows the field rules",
                        console.values.front());
            console.values.pop_front();
        }
    } catch (const platform::ScriptEnded&) {
    }
    fuzz::check(console.values.empty(), "every line ended by Enter is given back");
    return 0;
}
