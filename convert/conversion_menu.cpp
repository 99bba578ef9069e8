/*
 * Draws the conversion menu, reads one key and runs the converter it stands for; PCX5 to APRS goes
 * through a second menu of the same build. Each choice runs once and then returns to the caller,
 * as nothing here loops. The settings are only handed through to the converters that write APRS.
 */
#include "convert/conversion_menu.h"

#include "convert/texts.h"

namespace plotkeep::convert {
namespace {

using platform::Console;

void pcx5ToAprsMenu(Console& console, const formats::Settings& settings) {
    console.clear();
    console.writeAt(2, text::kSubTitle);
    console.writeAt(6, text::kSubTrack);
    console.writeAt(8, text::kSubTrackWpt);
    console.writeAt(10, text::kSubMap);
    console.writeAt(13, text::kSubReturn);
    // The accepted keys and the cases must stay in step: a key added to the string without a case
    // would fall out of the switch and return silently.
    switch (platform::readChoice(console, "1234")) {
        case '1':
            // Keys 1 and 2 start the same converter; the flag alone decides whether waypoints are
            // combined with the track.
            return convertTrackToAprs(console, TrackSource::Pcx5, false, settings);
        case '2':
            return convertTrackToAprs(console, TrackSource::Pcx5, true, settings);
        case '3':
            return convertPcx5MapToAprs(console, settings);
        case '4':
            console.clear();
            return;
    }
}

}  // namespace

void conversionMenu(Console& console, const formats::Settings& settings) {
    console.clear();
    console.writeAt(2, text::kMenuTitle);
    console.writeAt(4, text::kMenuColumns);
    console.writeAt(6, text::kMenuPlkToPcx5);
    console.writeAt(8, text::kMenuPlkToNmea);
    console.writeAt(10, text::kMenuPlkToAprs);
    console.writeAt(12, text::kMenuPlkWptToAprs);
    console.writeAt(14, text::kMenuNmeaToAprs);
    console.writeAt(16, text::kMenuNmeaToGartrip);
    console.writeAt(18, text::kMenuPcx5ToAprs);
    console.writeAt(20, text::kMenuPcx5ToNmea);
    console.writeAt(23, text::kMenuReturn);
    switch (platform::readChoice(console, "123456789")) {
        case '1':
            return convertPlkToPcx5(console);
        case '2':
            return convertPlkToNmea(console);
        case '3':
            return convertTrackToAprs(console, TrackSource::Plk, false, settings);
        case '4':
            return convertTrackToAprs(console, TrackSource::Plk, true, settings);
        case '5':
            return convertNmeaToAprs(console, settings);
        case '6':
            return convertNmeaToGartrip(console);
        case '7':
            return pcx5ToAprsMenu(console, settings);
        case '8':
            return convertPcx5ToNmea(console);
        // Leaves the menu on the screen, unlike the submenu's return, which clears it first.
        case '9':
            return;
    }
}

}  // namespace plotkeep::convert
