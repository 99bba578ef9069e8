/*
 * Prints the title with the version and then a fixed block of text, one array element to a line,
 * on whatever stream the caller passes.
 */
#include "shell/app.h"
#include "shell/texts.h"

namespace plotkeep::shell {
namespace {

// The first element underlines the title line that showHelp prints before the loop; an empty
// element gives a blank line.
constexpr std::string_view kHelpBody[] = {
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

}  // namespace

// Written to standard output as it is, without taking over the terminal.
void showHelp(std::ostream& out) {
    out << "\n\nPlotkeep V" << text::kProgramVersion << '\n';
    for (std::string_view line : kHelpBody) out << line << '\n';
    // The flush pushes buffered text out now, so that a write failure is in the stream's state
    // when main tests it right after the call.
    out.flush();
}

}  // namespace plotkeep::shell
