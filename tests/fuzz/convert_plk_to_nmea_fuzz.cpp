// PLK to NMEA on any source bytes: it runs to its closing message and writes
// one $GPGLL sentence per record, made of the reference's texts (minutes cut
// to three decimals) and ending in the checksum of its body.

#include <cstdio>

#include "convert/conversion_menu.h"
#include "convert/texts.h"
#include "fuzz_support.h"

using namespace plotkeep;

namespace {

// "N4812.34567" without its hemisphere letter and the last two decimals.
std::string threeDecimals(const std::string& position) {
    return position.substr(1, position.size() - 3);
}

std::string sentence(const fuzz::ReferencePoint& point) {
    std::string body = "GPGLL," + threeDecimals(point.latitude) + "," + point.latitude[0] + "," +
                       threeDecimals(point.longitude) + "," + point.longitude[0] + "," +
                       point.time.substr(0, 2) + point.time.substr(3, 2) + point.time.substr(6, 2) +
                       ",A";
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char checksum[4];
    std::snprintf(checksum, sizeof checksum, "*%02X", sum);
    return "$" + body + checksum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ScratchDir scratch;
    std::string_view source = fuzz::bytesOf(data, size);
    fuzz::writeFile("in.plk", source);
    std::string expected;
    for (std::string_view record : fuzz::plkRecords(source))
        expected += sentence(fuzz::referencePoint(record.substr(0, 3), record.substr(3, 3),
                                                  record.substr(6, 4))) +
                    "\r\n";

    platform::FakeConsole console;
    fuzz::typeNames(console, {"in.plk", "out.nme"});
    fuzz::checkRunsToClosingMessage(
        console, [&] { convert::convertPlkToNmea(console); }, convert::text::kConversionComplete);
    fuzz::check(fuzz::readFile("out.nme") == expected, "the sentences are the reference's",
                expected);
    return 0;
}
