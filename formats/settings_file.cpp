#include "formats/settings_file.h"

#include <array>

#include "platform/text_field.h"

namespace plotkeep::formats {
namespace {

std::array<std::string*, 6> fields(Settings& s) {
    return {&s.model, &s.intf, &s.intf2, &s.aprs1, &s.aprs2, &s.wprng};
}

}  // namespace

Settings defaultSettings() { return {"1", "1", "1", "/", "\\", "8"}; }

Settings parseSettings(std::string_view text) {
    text = text.substr(0, text.find('\x1a'));
    Settings settings;
    std::size_t pos = 0;
    for (std::string* field : fields(settings)) {
        if (pos >= text.size()) break;
        *field = platform::readTextField(text, pos).value;
    }
    return settings;
}

std::string settingsFileText(const Settings& settings) {
    Settings copy = settings;
    std::string text;
    for (const std::string* field : fields(copy)) text += platform::quotedIfNeeded(*field) + "\r\n";
    return text;
}

}  // namespace plotkeep::formats
