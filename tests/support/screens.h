#pragma once
// The screens and texts the program must show, written out once for the
// unit tests (on a scripted console) and the end-to-end tests (on a real
// terminal): when one changes, both sides check the same new text.

#include <string>
#include <vector>

namespace plotkeep::testing {

// plotkeep.ini of the default settings, as the program writes it.
inline const std::string kDefaultSettingsFile = "1\r\n1\r\n1\r\n/\r\n\\\r\n8\r\n";

// Rows 1 to 22 of the main menu; row 23 holds the credit text.
inline const std::vector<std::string> kMainMenu = {
    "",
    "       Plotkeep V3.01",
    "       ==============",
    "",
    "",
    "",
    " (1)...Download Data from GPS",
    "",
    " (2)...Realtime NMEA TrackLog",
    "",
    " (3)...File Conversion Utility",
    "",
    "",
    " (4)...Setup Plotkeep",
    "",
    "",
    " (5)...QUIT",
    "",
    "",
    "",
    "",
    "",
};

// A row of the main menu, counted from 1.
inline const std::string& mainMenuRow(int row) { return kMainMenu.at(row - 1); }

// Row 2 of the conversion menu.
inline const std::string kConversionMenuTitle = " TRACK FILE Conversion Utility ...";

// The lines "/?" writes to standard output.
inline const std::vector<std::string> kHelp = {
    "",
    "",
    "Plotkeep V3.01",
    "--------------",
    "",
    "Plotkeep is an easy-to-use GPS utility to download tracks and waypoints,",
    "to convert files or make Realtime NMEA Tracklogs to a PC.",
    "Plotkeep is tested with GARMIN GPS45 & GPS75.",
    "Files:   PLOTKEEP.EXE   PLOTKEEP.INI   !READ_ME.3xx",
    "",
    "*****Description of INI and PLK format *****",
    "INI-File:  model$,intf$,intf2$,aprs1$,aprs2$,wprng$",
    "model$: 1=GPS40/45  2=GPS75",
    "intf$:  1=COM1   2=COM2   Serial Port - GPS",
    "intf2$: 1=COM1   2=COM2   Serial Port - Digitizer",
    "aprs1$/aprs2$:   Separator for TRK/WPT",
    "wprng$:  Range for waypoint view in APRS MAPs",
    "PLK-File:",
    "3 Bytes LAT (LB/MB/HB)  N0..90 =000000..3FFFFF  S0..90 =C00000..FFFFFF",
    "3 Bytes LON (LB/MB/HB)  E0..180=000000..7FFFFF  W0..180=800000..FFFFFF",
    "4 Bytes DATE/TIME (LB/MB/MB/HB) in SEC. started 31.Dec.89 00:00:00",
    "1 Byte HEADER identifyer (1=new line, else 0)",
    "End of File = 00000000000",
    "",
};

// The help as one text, each line ended by a newline.
inline std::string helpText() {
    std::string text;
    for (const std::string& line : kHelp) text += line + '\n';
    return text;
}

}  // namespace plotkeep::testing
