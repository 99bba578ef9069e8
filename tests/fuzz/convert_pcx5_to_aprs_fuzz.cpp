// PCX5 track to APRS history, alone or with a waypoint file (the input's
// second file; see splitFiles): it runs to its closing message and writes
// one line per waypoint line, then one per track line, each ending in its
// symbol.

#include "convert/conversion_menu.h"
#include "convert/texts.h"
#include "formats/settings_file.h"
#include "fuzz_support.h"

using namespace plotkeep;

namespace {

std::size_t linesStartingWith(std::string_view text, char letter) {
    std::size_t count = 0;
    for (std::string_view line : fuzz::textLines(text)) count += line.starts_with(letter);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const formats::Settings settings = formats::defaultSettings();
    fuzz::ScratchDir scratch;
    auto [source, waypoints] = fuzz::splitFiles(fuzz::bytesOf(data, size));
    fuzz::writeFile("in.trk", source);
    platform::FakeConsole console;
    std::size_t waypointLines = 0;
    if (waypoints) {
        fuzz::writeFile("in.wpt", *waypoints);
        waypointLines = linesStartingWith(*waypoints, 'W');
        fuzz::typeNames(console, {"in.trk", "out.hst", waypoints->empty() ? "" : "in.wpt"});
    } else {
        fuzz::typeNames(console, {"in.trk", "out.hst"});
    }
    const std::size_t trackLines = linesStartingWith(source, 'T');

    const bool withWaypoints = waypoints.has_value();
    fuzz::checkRunsToClosingMessage(
        console,
        [&] {
            convert::convertTrackToAprs(console, convert::TrackSource::Pcx5, withWaypoints,
                                        settings);
        },
        convert::text::kConversionComplete);

    std::string written = fuzz::readFile("out.hst");
    fuzz::check(written.empty() || written.ends_with("\r\n"), "the last line is ended", written);
    std::vector<std::string_view> lines = fuzz::crlfLines(written);
    fuzz::check(lines.size() == waypointLines + trackLines, "one line per W and per T line",
                written);
    for (std::size_t i = 0; i < lines.size(); ++i)
        fuzz::check(
            lines[i].ends_with((i < waypointLines ? settings.aprs2 : settings.aprs1) + "000/000/"),
            "each line ends in its symbol", lines[i]);
    return 0;
}
