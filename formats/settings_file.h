#pragma once
// "plotkeep.ini": six text fields in this order, one a line, each line ended
// by CR LF. As read, fields may be separated by line ends or commas in any
// mix, and a field may stand in double quotes. A value that would not read
// back as itself bare (a comma, blanks at either end) is written in quotes.
// The link's rate, when it is set, follows as a seventh field "baud=115200":
// a reader of six fields passes over it, and a file of six (or with other
// text after them) reads as before.

#include <string>
#include <string_view>

namespace plotkeep::formats {

inline constexpr std::string_view kSettingsFileName = "plotkeep.ini";

struct Settings {
    std::string model;  // "1" GPS 40/45, "2" GPS 75
    std::string intf;   // receiver port: "2" COM2, anything else COM1
    std::string intf2;  // digitizer port, unused
    std::string aprs1;  // APRS symbol of track points
    std::string aprs2;  // APRS symbol of waypoints
    std::string wprng;  // waypoint range of APRS maps
    // The receiver link's rate; empty: 9600.
    std::string baud = {};
    bool operator==(const Settings&) const = default;
};

Settings defaultSettings();

// The APRS symbols the conversions write: aprs1 for track points, aprs2
// for waypoints, the reset value for one left empty (a first start, no
// file).
std::string aprsTrackSymbol(const Settings& settings);
std::string aprsWaypointSymbol(const Settings& settings);
// Symbols read from the settings file are one character, as the setup menu
// takes them: throws platform::FileError naming the file for a longer one,
// which would be written whole into every APRS line.
void refuseLongAprsSymbols(const Settings& settings);

// Fields the text does not supply stay empty; a Ctrl-Z ends the text.
Settings parseSettings(std::string_view text);
std::string settingsFileText(const Settings& settings);

// The settings file of the current directory, read and written whole;
// failures leave as platform::FileError.
Settings loadSettings();
void saveSettings(const Settings& settings);

}  // namespace plotkeep::formats
