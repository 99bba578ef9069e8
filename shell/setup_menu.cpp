#include "shell/app.h"
#include "shell/texts.h"

namespace plotkeep::shell {
namespace {

using formats::Settings;
using platform::Console;
using platform::Key;

void drawLabels(Console& console) {
    console.clear();
    console.writeLineAt(2, text::kSetupTitle);
    const std::pair<int, std::string_view> labels[] = {
        {text::kModelRow, text::kModelLabel},
        {text::kInterfaceRow, text::kInterfaceLabel},
        {text::kUnusedRow, text::kUnusedLabel},
        {text::kTrackCharRow, text::kTrackCharLabel},
        {text::kWaypointCharRow, text::kWaypointCharLabel},
        {text::kRangeRow, text::kRangeLabel},
        {text::kResetRow, text::kResetLabel},
        {text::kReturnRow, text::kReturnLabel},
        {text::kSaveRow, text::kSaveLabel},
    };
    for (auto [row, label] : labels) console.writeAt(row, label);
}

// Each value on its row: cut where the row ends (a settings file may hold
// anything, of any length), the last column left free so that the cursor
// never waits for the next row, and blanks after it to wipe what is left
// of a longer earlier value.
void drawValues(Console& console, const Settings& s) {
    constexpr std::size_t kRoom = platform::Screen::kCols - text::kSetupValueCol;
    auto show = [&](int row, const std::string& value) {
        std::string shown;
        std::size_t cells = 0;
        for (char c : value) {
            const bool continues = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
            if (!continues && cells == kRoom) break;
            if (!continues) ++cells;
            shown += c;
        }
        shown.append(kRoom - cells, ' ');
        console.writeAt(row, shown, text::kSetupValueCol);
    };
    std::string_view model = s.model == "1" ? text::kModel1 : s.model == "2" ? text::kModel2 : "";
    std::string_view port = s.intf == "1" ? "COM1" : s.intf == "2" ? "COM2" : "";
    show(text::kModelRow, std::string(model));
    show(text::kInterfaceRow, std::string(port));
    show(text::kTrackCharRow, '"' + s.aprs1 + '"');
    show(text::kWaypointCharRow, '"' + s.aprs2 + '"');
    show(text::kRangeRow, s.wprng);
}

// Asks for an APRS symbol character on the value's row. Enter keeps the
// old value. A symbol is one printable ASCII character, "!" to "~"; the
// double quote among them cannot be stored in the settings file. Any other
// key (a blank, a control character, a function or cursor key, the first
// byte of a character outside ASCII, whose other bytes the menu then
// ignores) is refused with a beep and the old value stays.
void askCharacter(Console& console, int row, std::string& value) {
    console.writeAt(row, text::kCharPrompt, text::kSetupValueCol);
    Key key = console.readKey();
    if (key.is(platform::kEnter)) return;
    const auto c = static_cast<unsigned char>(key.ch());
    if (key.isExtended() || c < '!' || c > '~' || c == '"') {
        console.beep();
        return;
    }
    value = std::string(1, key.ch());
}

std::string nextRange(const std::string& range) {
    static constexpr std::string_view kCycle[] = {"1", "2", "4", "8", "16", "32", "64"};
    for (std::size_t i = 0; i < std::size(kCycle); ++i)
        if (range == kCycle[i]) return std::string(kCycle[(i + 1) % std::size(kCycle)]);
    return range;
}

}  // namespace

void setupMenu(Console& console, Settings& settings) {
    drawLabels(console);
    for (;;) {
        drawValues(console, settings);
        char key = platform::readChoice(console, "123456789");
        if (key == '8') return;
        if (key == '1') settings.model = settings.model == "1" ? "2" : "1";
        if (key == '2') settings.intf = settings.intf == "1" ? "2" : "1";
        settings.intf2 = "1";
        if (key == '4') askCharacter(console, text::kTrackCharRow, settings.aprs1);
        if (key == '5') askCharacter(console, text::kWaypointCharRow, settings.aprs2);
        if (key == '6') settings.wprng = nextRange(settings.wprng);
        if (key == '7') settings = formats::defaultSettings();
        if (key == '9') {
            formats::saveSettings(settings);
            return;
        }
    }
}

}  // namespace plotkeep::shell
