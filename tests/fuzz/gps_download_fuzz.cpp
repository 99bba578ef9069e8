// The download on any bytes from the receiver, arriving through the fake
// port in pieces. Input: a first byte (the menu choice, GPX or not;
// whether Escape is pressed after the last byte), a second (the gap between
// pieces, up to 12.7 s, so silences come too), then the line's bytes;
// after them the line stays silent. The seeds hold protocol arrays (unknown
// and repeated tags), the later types, strings without their NUL and
// counts of 0 and 65535. With the first byte's top bit the routes are
// downloaded instead, as plotkeep download routes does: the job ends with
// one ending, never waiting past the line's last event; each data packet
// it takes is told once, in order; a whole one leaves a GPX file of route
// points that reads back, no more than the packets told, each within 90
// degrees of latitude and in [-180, 180) of longitude, none of them left
// out by the reader; any other ending leaves none. The download ends with
// exactly one of its closing messages, having taken the menu key, the name
// and the one key for that message, and the port is closed. Then:
//   - "Download complete !": a PLK file is 11-byte records and the end
//     marker; a waypoint file is the PCX5 headers and W lines of 118
//     characters (119 for a latitude of three degree digits); a PCX5
//     track file ends its last line; a GPX file closes its root;
//   - the closing message is the last text of rows 7 (a refused count),
//     9 and 12 (after a conversion's dots), whatever the receiver's own
//     description on row 7 says;
//   - an exchange that stopped leaves no target file;
//   - no temporary file is left behind.

#include <cmath>
#include <filesystem>

#include "convert/jobs.h"
#include "formats/gpx_reader.h"
#include "formats/pcx5.h"
#include "fuzz_support.h"
#include "gps/download.h"
#include "gps/texts.h"
#include "platform/files.h"

using namespace plotkeep;
using namespace std::chrono_literals;
namespace text = gps::text;

namespace {

constexpr std::string_view kMessages[] = {text::kDownloadComplete, text::kImproperRecords,
                                          text::kNoAnswer, text::kAborted,
                                          text::kTransmissionError};

// Gives the key for a closing message once the script is used up and one
// is on the screen; a key asked for at any other time ends the script.
class ClosingConsole : public platform::FakeConsole {
public:
    using FakeConsole::FakeConsole;

    platform::Key readKey() override {
        if (!keysLeft() && !closingKeyGiven && shownMessage()) {
            closingKeyGiven = true;
            return platform::Key::plain(' ');
        }
        return FakeConsole::readKey();
    }

    // The message of the lowest of its rows that holds text: one of the
    // fixed ones, or a receiver that lacks the transfer.
    std::optional<std::string> shownMessage() const {
        for (int row : {12, 9, 7}) {
            std::string text = this->row(row);
            if (text.empty()) continue;
            for (std::string_view message : kMessages)
                if (text == message) return text;
            if (row == 9 && (text.starts_with("GPS offers no ") ||
                             (text.starts_with("GPS ") && text.ends_with(" not known"))))
                return text;
            if (row != 7) return std::nullopt;
        }
        return std::nullopt;
    }

    bool closingKeyGiven = false;
};

bool temporaryFilesLeft() {
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().starts_with("plotkeep-")) return true;
    return false;
}

void checkWaypointFile(const std::string& written) {
    {
        platform::OutputFile header("header");
        formats::writePcx5Header(header);
        formats::writeWaypointHeader(header);
        header.close();
    }
    const std::string header = fuzz::readFile("header");
    fuzz::check(written.starts_with(header), "a waypoint file starts with its headers", written);
    std::string_view records = std::string_view(written).substr(header.size());
    // A latitude of 100 degrees or more, which only a value outside the
    // packed format gives, has a third degree digit: its line is one longer.
    constexpr std::size_t kLatitude = 10;
    constexpr std::size_t kLine = 118;
    while (!records.empty()) {
        fuzz::check(records.size() > kLatitude + 11 && records.starts_with("W  "),
                    "a W line follows", records);
        std::size_t length = kLine + (records[kLatitude + 11] == ' ' ? 0 : 1);
        fuzz::check(records.size() >= length + 2 && records.substr(length, 2) == "\r\n",
                    "a W line of 118 characters ended by CR LF", records.substr(0, length + 2));
        records.remove_prefix(length + 2);
    }
}

// A route download's report: each data packet told once, in order (none
// at all is told as 0 of 0 once).
class OrderedReport : public gps::DownloadReport {
public:
    void started() override {}
    void progress(unsigned received, unsigned) override {
        fuzz::check(received == last + 1 || (received == 0 && last == 0),
                    "each packet told once, in order");
        last = received;
    }
    unsigned last = 0;
};

void checkRouteDownload(const std::uint8_t* data, std::size_t size) {
    fuzz::ScratchDir scratch;
    const auto gap = std::chrono::milliseconds(100) * (data[1] % 128);
    fuzz::FakeDevices fake;
    platform::FakeLine& line = fake.ports.line();
    fuzz::arriveInPieces(line, fuzz::bytesOf(data + 2, size - 2), gap);
    if ((data[0] & 0x40) != 0) line.press("\x1b");
    line.arrive({}, 24h);
    OrderedReport report;
    gps::DownloadEnding ending;
    try {
        ending = gps::downloadToFile(
            fake.devices,
            fake.ports.open(platform::PortChoice::com1, platform::LinkConfig::binaryLink),
            gps::DownloadChoice::RoutesGpx, "routes.gpx", report,
            [](const std::string&, platform::OutputFile&) {
                fuzz::fail("no conversion for routes");
            });
    } catch (const platform::ScriptEnded&) {
        fuzz::fail("the route download waited past the line's last event");
    }
    fuzz::check(line.closed() == 1, "the port is closed");
    fuzz::check(!temporaryFilesLeft(), "no temporary file is left");
    if (ending.kind != gps::DownloadEnding::Kind::whole) {
        fuzz::check(!std::filesystem::exists("routes.gpx"), "a failed download leaves no file");
        return;
    }
    platform::InputFile in("routes.gpx");
    formats::GpxReader reader(in, "routes.gpx");
    long long read = 0;
    try {
        for (formats::GpxItem item; reader.next(item); ++read) {
            fuzz::check(item.kind == formats::GpxItem::Kind::RoutePoint, "only route points");
            fuzz::check(std::abs(item.latitude) <= 90, "a latitude within 90 degrees");
            fuzz::check(item.longitude >= -180 && item.longitude < 180,
                        "a longitude in [-180, 180)");
        }
    } catch (const platform::FileError& error) {
        fuzz::fail("the GPX written reads back", error.what());
    }
    // Each route point came as one packet, written or left out for its
    // position; what was written reads back whole.
    fuzz::check(read + ending.leftOut <= report.last, "no more route points than packets told",
                fuzz::readFile("routes.gpx"));
    fuzz::check(reader.leftOut() == 0, "a route point read back for every one written",
                fuzz::readFile("routes.gpx"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    if ((data[0] & 0x80) != 0) {
        checkRouteDownload(data, size);
        return 0;
    }
    const formats::Settings settings = formats::defaultSettings();
    fuzz::ScratchDir scratch;
    const char choice = static_cast<char>('1' + data[0] % 3);
    const bool escape = (data[0] & 0x40) != 0;
    const bool gpx = (data[0] & 0x20) != 0;
    const auto gap = std::chrono::milliseconds(100) * (data[1] % 128);
    const std::string target = gpx             ? "out.GPX"
                               : choice == '1' ? "out.wpt"
                               : choice == '2' ? "out.plk"
                                               : "out.trk";

    platform::FakeClock clock;
    platform::FakeSerialPorts ports{&clock};
    ClosingConsole console{ports.line()};
    platform::Devices devices{console, ports, clock};
    console.type(std::string(1, choice) + target + "\r");
    fuzz::arriveInPieces(ports.line(), fuzz::bytesOf(data + 2, size - 2), gap);
    if (escape) ports.line().press("\x1b");
    ports.line().arrive({}, 24h);

    try {
        gps::downloadFromGps(devices, settings, convert::plkToPcx5OnScreen(devices.console));
    } catch (const platform::ScriptEnded&) {
        fuzz::fail("the download ended before its closing message and key", console.dump());
    }
    std::optional<std::string> message = console.shownMessage();
    fuzz::check(message && console.closingKeyGiven && !console.keysLeft(),
                "the download ends with its message, every key taken", console.dump());
    fuzz::check(ports.line().opened() == 1 && ports.line().closed() == 1,
                "the port is opened once and closed");
    fuzz::check(!temporaryFilesLeft(), "no temporary file is left");

    if (*message == text::kDownloadComplete) {
        std::string written = fuzz::readFile(target);
        if (gpx) {
            // An empty document closes its root in its start tag.
            fuzz::check(written.ends_with("</gpx>\n") || written.ends_with("/>\n"),
                        "a GPX file is closed", written);
        } else if (choice == '1') {
            checkWaypointFile(written);
        } else if (choice == '2') {
            fuzz::check(written.size() % 11 == 0 && written.ends_with("00000000000"),
                        "a PLK file of 11-byte records and the end marker", written);
        } else {
            fuzz::check(written.ends_with("\r\n"), "a track file ends its last line", written);
        }
    } else if (*message != text::kImproperRecords) {
        fuzz::check(!std::filesystem::exists(target), "a download that stopped leaves no file");
    }
    return 0;
}
