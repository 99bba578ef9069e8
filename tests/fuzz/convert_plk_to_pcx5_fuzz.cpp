// PLK to PCX5, from the menu's entry and from the download's, on any source
// bytes: both write the headers, then one T line per record with the
// reference's texts and a track header before every later record that
// starts a line; the menu's entry runs to its closing message. The
// download's entry reads the file it is given and leaves deleting it to the
// download.

#include <filesystem>

#include "convert/conversion_menu.h"
#include "convert/jobs.h"
#include "convert/report.h"
#include "convert/texts.h"
#include "formats/pcx5.h"
#include "fuzz_support.h"
#include "platform/files.h"

using namespace plotkeep;

namespace {

std::string headersWritten(void (*write)(platform::OutputFile&)) {
    {
        platform::OutputFile out("headers");
        write(out);
        out.close();
    }
    return fuzz::readFile("headers");
}

std::string expectedTrackFile(std::string_view plk) {
    const std::string trackHeader = headersWritten(formats::writeTrackHeader);
    std::string text = headersWritten(formats::writePcx5Header) + trackHeader;
    bool first = true;
    for (std::string_view record : fuzz::plkRecords(plk)) {
        if (record[10] == 1 && !first) text += trackHeader;
        first = false;
        namespace reference = fuzz::reference;
        text += reference::trackLine(reference::pointTexts(
            reference::littleEndianValue(record.substr(0, 3)),
            reference::littleEndianValue(record.substr(3, 3)),
            reference::pcx5Stamp(reference::littleEndianValue(record.substr(6, 4)))));
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ScratchDir scratch;
    std::string_view source = fuzz::bytesOf(data, size);
    fuzz::writeFile("in.plk", source);
    const std::string expected = expectedTrackFile(source);

    platform::FakeConsole console;
    fuzz::typeNames(console, {"in.plk", "out.trk"});
    fuzz::checkRunsToClosingMessage(
        console, [&] { convert::convertPlkToPcx5(console); }, convert::text::kConversionComplete);
    fuzz::check(fuzz::readFile("out.trk") == expected, "the track file is the reference's",
                expected);

    fuzz::writeFile("temp.plk", source);
    platform::FakeConsole download;
    convert::ScreenReport report(download, 2);
    {
        platform::OutputFile target("got.trk");
        convert::plkToPcx5("temp.plk", target, report);
    }
    fuzz::check(fuzz::readFile("got.trk") == expected, "the download's track file is the same");
    return 0;
}
