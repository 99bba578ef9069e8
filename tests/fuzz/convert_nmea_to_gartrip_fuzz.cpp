// NMEA to GARtrip text on any source text: it runs to its closing message
// and writes the two header lines, then one track line for every RMC
// sentence of a valid fix, or, when there is none, for every such GLL
// sentence. The first track line starts a track; each line ends in the
// flag column, the description column and an altitude, a number text.

#include "convert/conversion_menu.h"
#include "convert/texts.h"
#include "fuzz_support.h"
#include "platform/files.h"

using namespace plotkeep;

namespace {

constexpr std::string_view kHeader =
    "Track hddd\xB0mm.mmm' WGS-84\r\n"
    "Breite      \tL\xE4nge       \t Time     \t Flag\tDescr.\tAlt\r\n";

// Whole metres as a number text without its sign position: digits, or an
// exponent form for the huge values a field like "5E9" gives.
bool isAltitude(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789.E+-") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ScratchDir scratch;
    std::string_view source = fuzz::bytesOf(data, size);
    fuzz::writeFile("in.nme", source);
    std::size_t records = fuzz::nmeaFixLines(source, formats::SentenceType::rmc);
    if (records == 0) records = fuzz::nmeaFixLines(source, formats::SentenceType::gll);

    platform::FakeConsole console;
    fuzz::typeNames(console, {"in.nme", "out.txt"});
    fuzz::checkRunsToClosingMessage(
        console, [&] { convert::convertNmeaToGartrip(console); },
        records == 0 ? convert::text::kNoPositionSentence : convert::text::kConversionComplete);

    std::string written = fuzz::readFile("out.txt");
    // A source without a record writes no target.
    if (records == 0) {
        fuzz::check(written.empty(), "no target without a record", written);
        return 0;
    }
    fuzz::check(written.starts_with(kHeader), "the file starts with the header", written);
    std::string_view body = std::string_view(written).substr(kHeader.size());
    fuzz::check(body.empty() || body.ends_with("\r\n"), "the last line is ended", body);
    std::vector<std::string_view> lines = fuzz::crlfLines(body);
    fuzz::check(lines.size() == records, "one track line per fix", body);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        std::size_t flag = line.rfind(" \t \t");
        fuzz::check(
            flag != std::string_view::npos && flag >= 4 &&
                (line.substr(flag - 4, 4) == " \t 1" || line.substr(flag - 4, 4) == " \t 0"),
            "a track line holds the flag and description columns", line);
        fuzz::check(i > 0 || line.substr(flag - 1, 1) == "1", "the first line starts a track",
                    line);
        fuzz::check(isAltitude(line.substr(flag + 4)), "a track line ends in its altitude", line);
    }
    return 0;
}
