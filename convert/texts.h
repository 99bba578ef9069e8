/*
 * Holds the wording of the menus, titles, prompts and closing messages as constants, so that the
 * converters share one text for the same event. The views refer to string literals, which live as
 * long as the program, so they can be passed on and kept without a copy. Blanks inside the texts
 * are layout: they line up columns and separate a prompt from its answer.
 */
#pragma once
// Screen texts of the conversion menu and the converters.

#include <string_view>

namespace plotkeep::convert::text {

// Conversion menu, by row.
inline constexpr std::string_view kMenuTitle = " TRACK FILE Conversion Utility ...";
// Lines up with the rows below: "From:" starts after 8 characters, above "PLK", and "To:" after
// 18, above "PCX5".
inline constexpr std::string_view kMenuColumns = "        From:     To:";
// The number is plain text, tied by nothing here to the order of the constants.
inline constexpr std::string_view kMenuPlkToPcx5 = " (1)... PLK  -->  PCX5";
inline constexpr std::string_view kMenuPlkToNmea = " (2)... PLK  -->  NMEA - $GPGLL V2.0";
inline constexpr std::string_view kMenuPlkToAprs = " (3)... PLK  -->  APRS";
inline constexpr std::string_view kMenuPlkWptToAprs = " (4)... PLK  -->  APRS - combined w/WPTs";
// A four-letter format has one blank before the arrow where "PLK" has two, which keeps the arrows
// in one column.
inline constexpr std::string_view kMenuNmeaToAprs = " (5)... NMEA -->  APRS";
inline constexpr std::string_view kMenuNmeaToGartrip = " (6)... NMEA -->  GARtrip V2.04c";
inline constexpr std::string_view kMenuPcx5ToAprs = " (7)... PCX5 -->  APRS - also MAP Files";
inline constexpr std::string_view kMenuPcx5ToNmea = " (8)... PCX5 -->  NMEA - $GPGLL V2.0";
inline constexpr std::string_view kMenuReturn = " (9)... Return";

// PCX5-to-APRS submenu, by row.
inline constexpr std::string_view kSubTitle = " Convert PCX5 to APRS format ...";
inline constexpr std::string_view kSubTrack = " (1)... Convert TRACK file";
inline constexpr std::string_view kSubTrackWpt = " (2)... Convert TRACK & WPT file";
inline constexpr std::string_view kSubMap = " (3)... Convert MAP file";
// Return is (4) here but (9) in the main menu, so the two rows cannot share a constant.
inline constexpr std::string_view kSubReturn = " (4)... Return";

// Converter titles and prompts.
inline constexpr std::string_view kTitlePlkToPcx5 = "Convert PLK to PCX5 format ...";
inline constexpr std::string_view kTitlePlkToNmea = "Convert PLK to NMEA format ...";
// convertTrackToAprs picks this title or the next by the kind of source, with or without a
// waypoint file.
inline constexpr std::string_view kTitlePlkToAprs = "Track Convert PLK to APRS format...";
inline constexpr std::string_view kTitlePcx5ToAprs = "Track Convert PCX5 to APRS format...";
inline constexpr std::string_view kTitlePcx5ToNmea = "Convert PCX5 TRACK to NMEA format ...";
inline constexpr std::string_view kTitleNmeaToAprs = "Convert NMEA to APRS format ...";
inline constexpr std::string_view kTitleNmeaToGartrip = "Convert NMEA to GARtrip format ...";
inline constexpr std::string_view kTitleMapToAprs = "Map Convert PCX5 to APRS format...";

// The two blanks at the end keep the typed name apart from the prompt. The extension is shown to
// the user and not applied by this text.
inline constexpr std::string_view kSourcePlk = "Source File: (.PLK)  ";
inline constexpr std::string_view kSourceTrk = "Source File: (.TRK)  ";
inline constexpr std::string_view kTargetTrk = "Target File: (.TRK)  ";
inline constexpr std::string_view kTargetNme = "Target File: (.NME)  ";
inline constexpr std::string_view kSourceNme = "Source File: (.NME)  ";
inline constexpr std::string_view kTargetHst = "Target File: (.HST)  ";
inline constexpr std::string_view kTargetTxt = "Target File: (.TXT)  ";
inline constexpr std::string_view kMapSourceGrm = "Source File:   (.GRM)  ";
inline constexpr std::string_view kMapTargetMap = "Target File:   (.MAP)  ";
// Three blanks before the bracket, against one in kSourcePlk, make room for the longer waypoint
// prompt asked on the same screen.
inline constexpr std::string_view kAprsSourcePlk = "Source File:   (.PLK)  ";
inline constexpr std::string_view kAprsSourceTrk = "Source File:   (.TRK)  ";
inline constexpr std::string_view kAprsTargetHst = "Target File:   (.HST)  ";
inline constexpr std::string_view kWaypointFile = "Waypoint File";
// The leading blanks put "(.WPT)" after 15 characters, just as "(.PLK)" stands in kAprsSourcePlk,
// so the answers start in one column.
inline constexpr std::string_view kWaypointPrompt = "   to combine: (.WPT)  ";

inline constexpr std::string_view kConverting = "Converting ";
inline constexpr std::string_view kConversionComplete = "Conversion complete !";
// Also given by summaryLines for a GPX conversion, so a new wording shows there as well.
inline constexpr std::string_view kNoPositionSentence = "No $GPRMC or $GPGLL string found !";

// The map converter's closing lines.
inline constexpr std::string_view kPointsReduced = "Conversion complete, Points reduced !";
inline constexpr std::string_view kLabelsReduced = "Conversion complete, Labels reduced !";
inline constexpr std::string_view kNote = "NOTE:";
inline constexpr std::string_view kAddToMaplist = "Add the new Map to your MAPLIST file.";
// The note's file name goes between this and kSeeContentEnd: NAME gives "See content of >NAME< !".
inline constexpr std::string_view kSeeContentOf = "See content of >";  // + note file name
inline constexpr std::string_view kSeeContentEnd = "< !";

}  // namespace plotkeep::convert::text
