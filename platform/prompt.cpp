#include "platform/prompt.h"

#include <algorithm>
#include <cstdint>

#include "platform/text_field.h"

namespace plotkeep::platform {
namespace {

constexpr int kCells = Screen::kRows * Screen::kCols;
// The longest line the classic line input takes.
constexpr std::size_t kMaxLine = 255;

// Echoes the line being typed. The text starts where the cursor stood after
// the prompt and may wrap over several rows; when it scrolls the screen, the
// start moves up with it.
class LineEditor {
public:
    explicit LineEditor(Console& console) : console_(console) {
        const Screen& screen = console.screen();
        if (screen.nextCol() > Screen::kCols) console.writeLine();
        start_ = (screen.row() - 1) * Screen::kCols + (screen.col() - 1);
        // Keep the whole text and the cursor after it on the screen even
        // when it has scrolled up to the top row.
        maxLength_ = std::min<std::size_t>(kMaxLine, kCells - (screen.col() - 1) - 1);
    }

    std::string run() {
        for (;;) {
            Key key = console_.readKey();
            if (key.is(kEnter)) break;
            edit(key);
        }
        placeCursor(text_.size());
        console_.writeLine();
        return text_;
    }

private:
    void edit(Key key) {
        if (key.isExtended()) {
            switch (key.code()) {
                case keycode::kLeft:
                    if (cursor_ > 0) --cursor_;
                    break;
                case keycode::kRight:
                    if (cursor_ < text_.size()) ++cursor_;
                    break;
                case keycode::kHome:
                    cursor_ = 0;
                    break;
                case keycode::kEnd:
                    cursor_ = text_.size();
                    break;
                case keycode::kDelete:
                    if (cursor_ < text_.size()) text_.erase(cursor_, 1);
                    break;
                default:
                    return;
            }
        } else if (key.is(kBackspace)) {
            if (cursor_ == 0) return;
            text_.erase(--cursor_, 1);
        } else {
            auto byte = static_cast<unsigned char>(key.ch());
            if (byte < 32 || byte == 127 || text_.size() >= maxLength_) return;
            text_.insert(cursor_++, 1, key.ch());
        }
        redraw();
    }

    void redraw() {
        placeCursor(0);
        std::uint64_t before = console_.screen().scrolls();
        // The blank after the text wipes a character just deleted.
        console_.write(text_ + ' ');
        start_ -= static_cast<int>(console_.screen().scrolls() - before) * Screen::kCols;
        placeCursor(cursor_);
    }

    void placeCursor(std::size_t index) {
        int at = start_ + static_cast<int>(index);
        console_.moveTo(at / Screen::kCols + 1, at % Screen::kCols + 1);
    }

    Console& console_;
    std::string text_;
    std::size_t cursor_ = 0;
    int start_ = 0;
    std::size_t maxLength_ = kMaxLine;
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
