// PLK to NMEA on any source bytes: it runs to its closing message and writes
// one $GPGLL sentence per record, made of the reference's texts (minutes cut
// to three decimals) and ending in the checksum of its body.

#include "convert/conversion_menu.h"
#include "convert/texts.h"
#include "fuzz_support.h"

using namespace plotkeep;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ScratchDir scratch;
    std::string_view source = fuzz::bytesOf(data, size);
    fuzz::writeFile("in.plk", source);
    std::string expected;
    for (std::string_view record : fuzz::plkRecords(source))
        expected += fuzz::reference::gllSentence(fuzz::reference::pointTexts(
            record.substr(0, 3), record.substr(3, 3), record.substr(6, 4)));

    platform::FakeConsole console;
    fuzz::typeNames(console, {"in.plk", "out.nme"});
    fuzz::checkRunsToClosingMessage(
        console, [&] { convert::convertPlkToNmea(console); }, convert::text::kConversionComplete);
    fuzz::check(fuzz::readFile("out.nme") == expected, "the sentences are the reference's",
                expected);
    return 0;
}
