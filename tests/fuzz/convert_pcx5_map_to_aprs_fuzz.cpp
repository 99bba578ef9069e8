// PCX5 map to APRS map on any source text: it runs to its closing message,
// the one that says whether points or labels were reduced, and writes
//   - the eight header lines, the last naming the source;
//   - a "0,0" / " 7 , New Line" pair for every header line after the
//     file's first three, and one "x,y" line of number texts per track
//     point, at most 2990
//     of them: all when there are no more, exactly 2990 when there are more
//     than 4485;
//   - "0,-1", then, when there are waypoints, "0, Labels start here" and
//     one label per waypoint, at most 199;
// and the note file beside it with its MAPLIST line.

#include "convert/conversion_menu.h"
#include "convert/texts.h"
#include "formats/settings_file.h"
#include "fuzz_support.h"
#include "platform/files.h"

using namespace plotkeep;

namespace {

constexpr std::size_t kMaxPoints = 2990;
constexpr std::size_t kEvenlySpreadAbove = 4485;
constexpr std::size_t kMaxLabels = 199;
constexpr std::size_t kHeaderLines = 8;
constexpr std::string_view kNewLine = " 7 , New Line";

struct SourceCounts {
    std::size_t points = 0;
    std::size_t waypoints = 0;
    std::size_t headers = 0;
};

SourceCounts countsOf(std::string_view text) {
    SourceCounts counts;
    for (std::string_view line : fuzz::textLines(text, platform::kMaxLineLength)) {
        counts.points += line.starts_with('T');
        counts.waypoints += line.starts_with('W');
        counts.headers += line.starts_with('H');
    }
    return counts;
}

// A number text without its leading blank: digits, or an exponent form for
// the offsets of a damaged position, which stop at the largest float.
bool isNumber(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789.E+-") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const formats::Settings settings = formats::defaultSettings();
    fuzz::ScratchDir scratch;
    std::string_view source = fuzz::bytesOf(data, size);
    fuzz::writeFile("in.grm", source);
    const SourceCounts counts = countsOf(source);
    const std::size_t labels = std::min(counts.waypoints, kMaxLabels);

    platform::FakeConsole console;
    fuzz::typeNames(console, {"in.grm", "out.map"});
    fuzz::checkRunsToClosingMessage(
        console, [&] { convert::convertPcx5MapToAprs(console, settings); },
        convert::text::kAddToMaplist);
    std::string_view closing = counts.points > kMaxPoints ? convert::text::kPointsReduced
                               : labels == kMaxLabels     ? convert::text::kLabelsReduced
                                                          : convert::text::kConversionComplete;
    fuzz::check(console.dump().find(std::string(closing) + "\n") != std::string::npos,
                "the closing line tells what was reduced", console.dump());
    fuzz::check(console.dump().find("See content of >out.TXT< !") != std::string::npos,
                "the note file is named", console.dump());

    std::string written = fuzz::readFile("out.map");
    fuzz::check(written.ends_with("\r\n"), "the last line is ended", written);
    std::vector<std::string_view> lines = fuzz::crlfLines(written);
    std::size_t tail = counts.waypoints > 0 ? labels + 2 : 1;
    fuzz::check(lines.size() >= kHeaderLines + tail, "the map has its header and its ends",
                written);
    fuzz::check(
        lines[6] == " 0.25 , Min Zoom" && lines[7] == "*Converted from PCX5 Map file >in.grm<",
        "the header ends in the zoom and the source's name", written);
    std::size_t end = lines.size() - tail;
    fuzz::check(lines[end] == "0,-1", "the points end in \"0,-1\"", written);
    if (counts.waypoints > 0)
        fuzz::check(lines[end + 1] == "0, Labels start here", "the labels follow the points",
                    written);

    std::size_t points = 0;
    std::size_t breaks = 0;
    for (std::size_t i = kHeaderLines; i < end; ++i) {
        if (lines[i] == "0,0" && i + 1 < end && lines[i + 1] == kNewLine) {
            ++breaks;
            ++i;
            continue;
        }
        std::size_t comma = lines[i].find(',');
        fuzz::check(comma != std::string_view::npos && isNumber(lines[i].substr(0, comma)) &&
                        isNumber(lines[i].substr(comma + 1)),
                    "a point is two pixel offsets", lines[i]);
        ++points;
    }
    fuzz::check(breaks == (counts.headers > 3 ? counts.headers - 3 : 0),
                "a new line for every header line after the first three", written);
    if (counts.points <= kMaxPoints)
        fuzz::check(points == counts.points, "every point is kept up to 2990", written);
    else if (counts.points > kEvenlySpreadAbove)
        fuzz::check(points == kMaxPoints, "2990 points are kept of a long track", written);
    else
        fuzz::check(points <= kMaxPoints && points > 0, "at most 2990 points are kept", written);

    std::string note = fuzz::readFile("out.TXT");
    std::vector<std::string_view> noteLines = fuzz::crlfLines(note);
    fuzz::check(note.ends_with("\r\n") && noteLines.size() == 4 &&
                    noteLines[0] == "* Add this line to your APRS MAPLIST file." &&
                    noteLines[1] == "* Place smaller maps BEHIND larger maps !" &&
                    noteLines[2] == " " && noteLines[3].starts_with("OUT.MAP,") &&
                    noteLines[3].ends_with(","),
                "the note holds its three lines and the MAPLIST line", note);
    return 0;
}
