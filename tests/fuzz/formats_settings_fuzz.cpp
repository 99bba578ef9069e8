// The settings file: whatever a file holds, the settings read from it, saved
// and read again, are the same settings, and saving those gives the same
// file again. Runs through loadSettings and saveSettings, so the real file
// reading and writing take part.

#include "formats/settings_file.h"
#include "fuzz_support.h"
#include "shell/app.h"

using namespace plotkeep;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ScratchDir scratch;
    const std::string name(formats::kSettingsFileName);
    fuzz::writeFile(name, fuzz::bytesOf(data, size));

    formats::Settings first = shell::loadSettings();
    fuzz::check(first == formats::parseSettings(fuzz::bytesOf(data, size)),
                "the file reads as its text parses");
    shell::saveSettings(first);
    std::string saved = fuzz::readFile(name);
    fuzz::check(saved == formats::settingsFileText(first), "the saved file is the settings' text");
    fuzz::check(fuzz::crlfLines(saved).size() >= 6, "six lines or more are saved", saved);

    formats::Settings again = shell::loadSettings();
    fuzz::check(again == first, "saved settings read back as themselves", saved);
    shell::saveSettings(again);
    fuzz::check(fuzz::readFile(name) == saved, "saving them again gives the same file", saved);
    return 0;
}
