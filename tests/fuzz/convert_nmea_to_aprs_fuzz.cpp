// NMEA to APRS history on any source text: it runs to its closing message
// ("No $GPRMC or $GPGLL string found !" when the text has neither) and
// writes one history line for every RMC sentence of a valid fix, or for
// every such GLL sentence when there is none. Each starts with ten blanks and ends in the
// symbol, "000/000/" and a six-character altitude.

#include "convert/conversion_menu.h"
#include "convert/texts.h"
#include "formats/settings_file.h"
#include "fuzz_support.h"
#include "platform/files.h"

using namespace plotkeep;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const formats::Settings settings = formats::defaultSettings();
    fuzz::ScratchDir scratch;
    std::string_view source = fuzz::bytesOf(data, size);
    fuzz::writeFile("in.nme", source);
    std::size_t records = fuzz::nmeaFixLines(source, formats::SentenceType::rmc);
    if (records == 0) records = fuzz::nmeaFixLines(source, formats::SentenceType::gll);

    platform::FakeConsole console;
    fuzz::typeNames(console, {"in.nme", "out.hst"});
    fuzz::checkRunsToClosingMessage(
        console, [&] { convert::convertNmeaToAprs(console, settings); },
        records == 0 ? convert::text::kNoPositionSentence : convert::text::kConversionComplete);

    std::string written = fuzz::readFile("out.hst");
    fuzz::check(written.empty() || written.ends_with("\r\n"), "the last line is ended", written);
    std::vector<std::string_view> lines = fuzz::crlfLines(written);
    fuzz::check(lines.size() == records, "one line per fix", written);
    const std::string tail = settings.aprs1 + "000/000/A=";
    for (std::string_view line : lines) {
        fuzz::check(line.starts_with("          ") && line.find(" @") != std::string_view::npos,
                    "a history line starts with blanks and its time stamps", line);
        fuzz::check(line.size() >= tail.size() + 6 &&
                        line.substr(line.size() - 6 - tail.size(), tail.size()) == tail,
                    "a line ends in the symbol and a six-character altitude", line);
    }
    return 0;
}
