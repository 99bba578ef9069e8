#pragma once
// The conversion menu and the converters it starts. Every converter runs to
// its closing message and a key and returns; the caller goes back to the
// main menu. File failures leave them as FileError.

#include <string>

#include "formats/settings_file.h"
#include "platform/console.h"

namespace plotkeep::convert {

void conversionMenu(platform::Console& console, const formats::Settings& settings);

void convertPlkToPcx5(platform::Console& console);
void convertPlkToNmea(platform::Console& console);

enum class TrackSource { Plk, Pcx5 };
void convertTrackToAprs(platform::Console& console, TrackSource source, bool withWaypoints,
                        const formats::Settings& settings);

void convertPcx5ToNmea(platform::Console& console);

void convertNmeaToAprs(platform::Console& console, const formats::Settings& settings);
void convertNmeaToGartrip(platform::Console& console);
// Writes the APRS map and, next to it, the note with its MAPLIST line.
void convertPcx5MapToAprs(platform::Console& console, const formats::Settings& settings);

}  // namespace plotkeep::convert
