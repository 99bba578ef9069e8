#include "convert/conversion_menu.h"

#include "convert/texts.h"

namespace plotkeep::convert {
namespace {

using platform::Console;

void drawRows(Console& console, std::initializer_list<std::pair<int, std::string_view>> rows) {
    console.clear();
    for (auto [row, line] : rows) {
        console.moveTo(row, 1);
        console.write(line);
    }
}

void pcx5ToAprsMenu(Console& console, const formats::Settings& settings) {
    drawRows(console, {{2, text::kSubTitle},
                       {6, text::kSubTrack},
                       {8, text::kSubTrackWpt},
                       {10, text::kSubMap},
                       {13, text::kSubReturn}});
    switch (platform::readChoice(console, "1234")) {
        case '1':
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
    drawRows(console, {{2, text::kMenuTitle},
                       {4, text::kMenuColumns},
                       {6, text::kMenuPlkToPcx5},
                       {8, text::kMenuPlkToNmea},
                       {10, text::kMenuPlkToAprs},
                       {12, text::kMenuPlkWptToAprs},
                       {14, text::kMenuNmeaToAprs},
                       {16, text::kMenuNmeaToGartrip},
                       {18, text::kMenuPcx5ToAprs},
                       {20, text::kMenuPcx5ToNmea},
                       {23, text::kMenuReturn}});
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
        case '9':
            return;
    }
}

}  // namespace plotkeep::convert
