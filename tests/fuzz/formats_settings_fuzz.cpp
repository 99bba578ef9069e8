// The settings file: whatever a file holds, the settings read from it are
// its bytes as they are (up to a Ctrl-Z, the first 64 lines with their own
// line ends, each cut to the line bound) parsed as fields; saved and read
// again, they are the same settings (when the saved file is within those
// bounds), and saving those gives the same file again. Runs through
// loadSettings and saveSettings, so the real file reading and writing take
// part.

#include <algorithm>
#include <string>
#include <string_view>

#include "formats/settings_file.h"
#include "fuzz_support.h"
#include "platform/files.h"

using namespace plotkeep;

namespace {

// The text loadSettings parses: the file's bytes up to a Ctrl-Z, split at
// CR LF, CR and LF; of the first 64 lines each is cut to the line bound and
// keeps its own line end (the last one may have none).
std::string textAsRead(std::string_view file) {
    constexpr std::size_t kLinesRead = 64;
    file = file.substr(0, file.find('\x1a'));
    std::string text;
    for (std::size_t i = 0; i < kLinesRead && !file.empty(); ++i) {
        std::size_t end = std::min(file.find_first_of("\r\n"), file.size());
        std::size_t next = end == file.size() ? end : end + 1;
        if (next < file.size() && file[end] == '\r' && file[next] == '\n') ++next;
        text += file.substr(0, std::min(end, platform::kMaxLineLength));
        text += file.substr(end, next - end);
        file.remove_prefix(next);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ScratchDir scratch;
    const std::string name(formats::kSettingsFileName);
    fuzz::writeFile(name, fuzz::bytesOf(data, size));

    formats::Settings first = formats::loadSettings();
    fuzz::check(first == formats::parseSettings(textAsRead(fuzz::bytesOf(data, size))),
                "the file reads as its lines parse");
    formats::saveSettings(first);
    std::string saved = fuzz::readFile(name);
    fuzz::check(saved == formats::settingsFileText(first), "the saved file is the settings' text");
    fuzz::check(fuzz::crlfLines(saved).size() >= 6, "six lines or more are saved", saved);

    // A quoted value that ran over the lines read can make a file longer
    // than what is read back (a known limit of the bounded reading); any
    // other saved file is read back whole.
    if (textAsRead(saved) != saved) return 0;
    formats::Settings again = formats::loadSettings();
    fuzz::check(again == first, "saved settings read back as themselves", saved);
    formats::saveSettings(again);
    fuzz::check(fuzz::readFile(name) == saved, "saving them again gives the same file", saved);
    return 0;
}
