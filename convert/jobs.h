#pragma once
// The conversions as jobs: file names and settings given, the conversion
// runs to its end and says how it went; nothing is asked. The conversion
// menu's entries (conversion_menu.h) ask for the names and show the closing
// message around these, and the command line runs the same functions, so a
// file is the same byte for byte whichever started it. File failures leave
// them as FileError; a target is in place only once it is whole.

#include <functional>
#include <string>

#include "convert/conversion_menu.h"
#include "convert/report.h"
#include "formats/settings_file.h"
#include "platform/files.h"

namespace plotkeep::convert {

struct ConversionFiles {
    std::string source;
    std::string target;
    // The PCX5 waypoint file combined into an APRS history or put before a
    // track's GPX; empty for none.
    std::string waypoints{};
    // From GPX to PCX5 waypoints: the route points as well.
    bool routes = false;
};

// Every conversion the menu offers, and those of GPX (gpx.h), which only
// the command line reaches; the track-to-APRS and track-to-GPX ones take
// waypoints when the files name them.
enum class Conversion {
    plkToPcx5,
    plkToNmea,
    plkToAprs,
    pcx5ToAprs,
    pcx5ToNmea,
    nmeaToAprs,
    nmeaToGartrip,
    mapToAprs,
    plkToGpx,
    pcx5TrackToGpx,
    pcx5WaypointsToGpx,
    nmeaToGpx,
    gpxToPlk,
    gpxToPcx5Track,
    gpxToPcx5Waypoints,
    gpxToNmea,
};

ConversionResult runConversion(Conversion conversion, const ConversionFiles& files,
                               const formats::Settings& settings, ConversionReport& report);

ConversionResult plkToPcx5(const ConversionFiles& files, ConversionReport& report);
// After a track download: the PLK file the track was received into, into
// the target the download opened before its transfer, which this closes.
ConversionResult plkToPcx5(const std::string& received, platform::OutputFile& target,
                           ConversionReport& report);
// The same for the menu's track download, its row of dots on the screen.
std::function<void(const std::string& received, platform::OutputFile& target)> plkToPcx5OnScreen(
    platform::Console& console);
ConversionResult plkToNmea(const ConversionFiles& files, ConversionReport& report);
// The symbols are aprs1 (track points) and aprs2 (waypoints) of settings.
ConversionResult trackToAprs(TrackSource source, const ConversionFiles& files,
                             const formats::Settings& settings, ConversionReport& report);
ConversionResult pcx5ToNmea(const ConversionFiles& files, ConversionReport& report);
// The symbol is aprs1 of settings.
ConversionResult nmeaToAprs(const ConversionFiles& files, const formats::Settings& settings,
                            ConversionReport& report);
ConversionResult nmeaToGartrip(const ConversionFiles& files, ConversionReport& report);
// The labels' range is wprng of settings; the result names the note file.
ConversionResult pcx5MapToAprs(const ConversionFiles& files, const formats::Settings& settings,
                               ConversionReport& report);

}  // namespace plotkeep::convert
