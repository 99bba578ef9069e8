/*
 * Holds the fixed wording and the screen positions that the menus, the help text and the
 * file-error handler share. Labels and values of the setup menu are drawn by separate functions
 * that meet through the row constants here, so moving a row moves both.
 */
#pragma once
// The program shell's screen texts.

#include <string_view>

#include "plotkeep_version.h"

namespace plotkeep::shell::text {

inline constexpr std::string_view kProgramVersion = kVersion;

// Main menu, by row.
inline constexpr std::string_view kMainTitle = "       Plotkeep V";  // + version
// The length is fixed and does not follow the version text that drawMainMenu appends to the title.
inline constexpr std::string_view kMainUnderline = "       ==============";
inline constexpr std::string_view kMainDownload = " (1)...Download Data from GPS";
inline constexpr std::string_view kMainTracklog = " (2)...Realtime NMEA TrackLog";
inline constexpr std::string_view kMainConvert = " (3)...File Conversion Utility";
inline constexpr std::string_view kMainSetup = " (4)...Setup Plotkeep";
inline constexpr std::string_view kMainQuit = " (5)...QUIT";
inline constexpr int kCreditRow = 23;
inline constexpr std::string_view kCredit = " For Garmin GPS 40, 45 and 75 receivers";

// Setup menu: labels at column 1, values at column 28.
inline constexpr std::string_view kSetupTitle = "SETUP Plotkeep ...";
// The longest labels, those of items 5 and 6, have 26 characters, so from column 1 they leave
// column 27 blank before the value.
inline constexpr int kSetupValueCol = 28;
inline constexpr int kModelRow = 5;
inline constexpr int kInterfaceRow = 7;
// This row gets a label but no value: drawValues leaves it out.
inline constexpr int kUnusedRow = 9;
inline constexpr int kTrackCharRow = 11;
inline constexpr int kWaypointCharRow = 13;
inline constexpr int kRangeRow = 15;
inline constexpr int kResetRow = 18;
inline constexpr int kReturnRow = 21;
inline constexpr int kSaveRow = 23;
inline constexpr std::string_view kModelLabel = "(1)...GPS Model:";
inline constexpr std::string_view kInterfaceLabel = "(2)...GPS Interface:";
inline constexpr std::string_view kUnusedLabel = "(3)...-unused-";
inline constexpr std::string_view kTrackCharLabel = "(4)...APRS Track Char.:";
inline constexpr std::string_view kWaypointCharLabel = "(5)...APRS Waypoint Char.:";
inline constexpr std::string_view kRangeLabel = "(6)...APRS Waypoint Range:";
inline constexpr std::string_view kResetLabel = "(7)...RESET to Default";
inline constexpr std::string_view kReturnLabel = "(8)...RETURN";
inline constexpr std::string_view kSaveLabel = "(9)...SAVE & RETURN";
inline constexpr std::string_view kModel1 = "Garmin 40/45";
// Three characters shorter than kModel1, the width of the blanks that drawValues puts behind the
// model's name.
inline constexpr std::string_view kModel2 = "Garmin 75";
// As wide as a one-character value in its two quotes, so the prompt covers the old value and the
// redrawn value covers the prompt.
inline constexpr std::string_view kCharPrompt = " _ ";

// The messages of the file-error handler.
inline constexpr std::string_view kFileNotFound = "File not found !";
inline constexpr std::string_view kDiskFull = "Disk full !";
inline constexpr std::string_view kFilenameNotValid = "Filename not valid !";
// The one message that runActivity follows with the system's reason; it is also what messageOf
// falls back to after its switch.
inline constexpr std::string_view kFileAccessError = "File access error !";
inline constexpr std::string_view kTargetIsSource = "Target is the source file !";

}  // namespace plotkeep::shell::text
