#include "formats/settings_file.h"

#include <array>

#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/text_field.h"

namespace plotkeep::formats {
namespace {

constexpr std::string_view kBaudTag = "baud=";

std::array<std::string*, 6> fields(Settings& s) {
    return {&s.model, &s.intf, &s.intf2, &s.aprs1, &s.aprs2, &s.wprng};
}

}  // namespace

Settings defaultSettings() { return {"1", "1", "1", "/", "\\", "8"}; }

namespace {

void refuseLongSymbol(const std::string& setting, std::string_view field, std::string_view what) {
    if (setting.size() <= 1) return;
    std::string shown;
    for (char c : setting.substr(0, 20)) {
        auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte >= 0x7F ? '?' : c;
    }
    // The menus show the short reason under "File access error !".
    throw platform::FileError::findingWithReason(
        platform::FileError::Kind::AccessFailed,
        std::string(kSettingsFileName) + ": " + std::string(field) + ", the APRS symbol of " +
            std::string(what) + ", is \"" + shown + (setting.size() > 20 ? "..." : "") +
            "\": one character, please",
        "Symbol " + std::string(field) + " in " + std::string(kSettingsFileName) + ": too long");
}

}  // namespace

std::string aprsTrackSymbol(const Settings& settings) {
    return settings.aprs1.empty() ? defaultSettings().aprs1 : settings.aprs1;
}

std::string aprsWaypointSymbol(const Settings& settings) {
    return settings.aprs2.empty() ? defaultSettings().aprs2 : settings.aprs2;
}

void refuseLongAprsSymbols(const Settings& settings) {
    refuseLongSymbol(settings.aprs1, "aprs1", "track points");
    refuseLongSymbol(settings.aprs2, "aprs2", "waypoints");
}

Settings parseSettings(std::string_view text) {
    text = text.substr(0, text.find('\x1a'));
    Settings settings;
    std::size_t pos = 0;
    for (std::string* field : fields(settings)) {
        if (pos >= text.size()) break;
        *field = platform::readTextField(text, pos).value;
    }
    if (pos < text.size())
        if (std::string rate = platform::readTextField(text, pos).value; rate.starts_with(kBaudTag))
            settings.baud = rate.substr(kBaudTag.size());
    return settings;
}

std::string settingsFileText(const Settings& settings) {
    Settings copy = settings;
    std::string text;
    for (const std::string* field : fields(copy)) text += platform::quotedIfNeeded(*field) + "\r\n";
    if (!settings.baud.empty())
        text += platform::quotedIfNeeded(std::string(kBaudTag) + settings.baud) + "\r\n";
    return text;
}

namespace {

// The settings file's bytes as they are, line ends included, so that a
// value in quotes over a line end keeps the very bytes it holds. Six fields,
// one a line as the setup menu writes them; the spare lines leave room for
// quoted values that run over line ends. Nothing past them is read, and a
// line is kept up to the longest any file read here may have, so a damaged
// file costs no more memory than a good one. A Ctrl-Z ends the text.
std::string settingsText(platform::InputFile& file) {
    constexpr int kMaxLines = 64;
    std::string text;
    int lines = 0;
    std::size_t lineLength = 0;
    bool afterCr = false;
    char block[4096];
    while (std::size_t got = file.read(block, sizeof block)) {
        for (char c : std::string_view(block, got)) {
            if (afterCr && c == '\n') {  // the LF of a CR LF
                text += c;
                afterCr = false;
                continue;
            }
            afterCr = false;
            if (lines == kMaxLines || c == '\x1a') return text;
            if (c == '\r' || c == '\n') {
                text += c;
                ++lines;
                lineLength = 0;
                afterCr = c == '\r';
            } else if (lineLength < platform::kMaxLineLength) {
                text += c;
                ++lineLength;
            }
        }
    }
    return text;
}

}  // namespace

Settings loadSettings() {
    platform::InputFile file{std::string(kSettingsFileName)};
    return parseSettings(settingsText(file));
}

void saveSettings(const Settings& settings) {
    platform::OutputFile file{std::string(kSettingsFileName)};
    file.write(settingsFileText(settings));
    file.close();
}

}  // namespace plotkeep::formats
