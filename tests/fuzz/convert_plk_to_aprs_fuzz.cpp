// PLK to APRS history, alone or with a waypoint file (the input's second
// file; see splitFiles): it runs to its closing message and writes one line
// per waypoint line, then one per record with the reference's texts.

#include "convert/conversion_menu.h"
#include "convert/texts.h"
#include "formats/settings_file.h"
#include "fuzz_support.h"

using namespace plotkeep;

namespace {

const formats::Settings kSettings = formats::defaultSettings();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ScratchDir scratch;
    auto [source, waypoints] = fuzz::splitFiles(fuzz::bytesOf(data, size));
    fuzz::writeFile("in.plk", source);
    std::size_t waypointLines = 0;
    platform::FakeConsole console;
    if (waypoints) {
        fuzz::writeFile("in.wpt", *waypoints);
        for (std::string_view line : fuzz::textLines(*waypoints))
            waypointLines += line.starts_with('W');
        // An empty waypoint file is left out by typing no name.
        fuzz::typeNames(console, {"in.plk", "out.hst", waypoints->empty() ? "" : "in.wpt"});
    } else {
        fuzz::typeNames(console, {"in.plk", "out.hst"});
    }
    std::string expectedTrack;
    for (std::string_view record : fuzz::plkRecords(source))
        expectedTrack += fuzz::reference::aprsLine(
            fuzz::reference::pointTexts(record.substr(0, 3), record.substr(3, 3),
                                        record.substr(6, 4)),
            kSettings.aprs1);

    const bool withWaypoints = waypoints.has_value();
    fuzz::checkRunsToClosingMessage(
        console,
        [&] {
            convert::convertTrackToAprs(console, convert::TrackSource::Plk, withWaypoints,
                                        kSettings);
        },
        convert::text::kConversionComplete);

    std::string written = fuzz::readFile("out.hst");
    std::vector<std::string_view> lines = fuzz::crlfLines(written);
    fuzz::check(lines.size() >= waypointLines, "one line per waypoint", written);
    for (std::size_t i = 0; i < waypointLines; ++i)
        fuzz::check(lines[i].ends_with(kSettings.aprs2 + "000/000/"),
                    "a waypoint line ends in the waypoint symbol", lines[i]);
    std::string_view track = written;
    for (std::size_t i = 0; i < waypointLines; ++i) track.remove_prefix(lines[i].size() + 2);
    fuzz::check(track == expectedTrack, "the track lines are the reference's", expectedTrack);
    return 0;
}
