// PCX5 track to NMEA on any source text: it runs to its closing message and
// writes one $GPGLL sentence for every line that starts with "T", each
// ending in the checksum of its body.

#include <cstdio>

#include "convert/conversion_menu.h"
#include "convert/texts.h"
#include "fuzz_support.h"

using namespace plotkeep;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ScratchDir scratch;
    std::string_view source = fuzz::bytesOf(data, size);
    fuzz::writeFile("in.trk", source);
    std::size_t trackLines = 0;
    for (std::string_view line : fuzz::textLines(source)) trackLines += line.starts_with('T');

    platform::FakeConsole console;
    fuzz::typeNames(console, {"in.trk", "out.nme"});
    fuzz::checkRunsToClosingMessage(
        console, [&] { convert::convertPcx5ToNmea(console); }, convert::text::kConversionComplete);

    std::string written = fuzz::readFile("out.nme");
    fuzz::check(written.empty() || written.ends_with("\r\n"), "the last line is ended", written);
    std::vector<std::string_view> sentences = fuzz::crlfLines(written);
    fuzz::check(sentences.size() == trackLines, "one sentence per T line", written);
    for (std::string_view sentence : sentences) {
        fuzz::check(sentence.starts_with("$GPGLL,") && sentence.size() >= 10, "a $GPGLL sentence",
                    sentence);
        std::string_view body = sentence.substr(1, sentence.size() - 4);
        unsigned sum = 0;
        for (char c : body) sum ^= static_cast<unsigned char>(c);
        char checksum[4];
        std::snprintf(checksum, sizeof checksum, "*%02X", sum);
        fuzz::check(sentence.ends_with(checksum), "the sentence ends in its checksum", sentence);
    }
    return 0;
}
