// The route download on any bytes from the receiver, arriving through the
// fake port in pieces. Input: a first byte (whether Escape is pressed after
// the last byte), a second (the gap between pieces, up to 12.7 s, so
// silences come too), then the line's bytes; after them the line stays
// silent. The download ends whole, at a foreign product or with the link
// stopped, never waiting for more; each packet it takes is told once, in
// order; the routes are no more than the packets, with texts of their
// fixed lengths. A whole download's routes, written as GPX as the command
// writes them, read back as well-formed GPX with a route point for every
// point within range, each within 90 degrees of latitude and in
// [-180, 180) of longitude.

#include <cmath>

#include "formats/gpx_reader.h"
#include "fuzz_support.h"
#include "gps/upload.h"
#include "platform/file_error.h"
#include "platform/files.h"

using namespace plotkeep;

namespace {

class OrderedReport : public gps::UploadReport {
public:
    void progress(unsigned taken, unsigned of) override {
        fuzz::check(taken == last + 1, "each packet told once, in order");
        last = taken;
        total = of;
    }
    unsigned last = 0;
    unsigned total = 0;
};

void checkWritten(const std::vector<gps::UploadRoute>& routes) {
    const long long expected = gps::writeRoutesAsGpx(routes, "routes.gpx");
    platform::InputFile in("routes.gpx");
    formats::GpxReader reader(in, "routes.gpx");
    formats::GpxItem item;
    long long read = 0;
    try {
        while (reader.next(item)) {
            fuzz::check(item.kind == formats::GpxItem::Kind::RoutePoint, "only route points");
            fuzz::check(std::abs(item.latitude) <= 90, "a latitude within 90 degrees");
            fuzz::check(item.longitude >= -180 && item.longitude < 180,
                        "a longitude in [-180, 180)");
            ++read;
        }
    } catch (const platform::FileError& error) {
        fuzz::fail("the GPX written reads back", error.what());
    }
    fuzz::check(read == expected && reader.leftOut() == 0,
                "a route point read back for every one written", fuzz::readFile("routes.gpx"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    fuzz::ScratchDir scratch;
    const bool escape = (data[0] & 1) != 0;
    const auto gap = std::chrono::milliseconds(100) * (data[1] % 128);
    fuzz::FakeDevices devices;
    platform::FakeLine& line = devices.ports.line();
    fuzz::arriveInPieces(line, fuzz::bytesOf(data + 2, size - 2), gap);
    if (escape) line.press("\x1b");
    line.arrive({}, std::chrono::hours(24));

    OrderedReport report;
    gps::RouteDownload download;
    {
        std::unique_ptr<platform::SerialPort> port =
            devices.ports.open(platform::PortChoice::com1, platform::LinkConfig::binaryLink);
        try {
            download = gps::downloadRoutes(devices.console, devices.clock, *port, report);
        } catch (const platform::ScriptEnded&) {
            fuzz::fail("the route download waited past the line's last event");
        }
    }
    const gps::UploadEnding& ending = download.ending;
    fuzz::check(ending.kind != gps::UploadEnding::Kind::terminated, "no signal, no termination");
    fuzz::check(ending.taken == report.last, "the packets taken are those told");
    std::size_t items = download.routes.size();
    for (const gps::UploadRoute& route : download.routes) {
        items += route.points.size();
        fuzz::check(route.comment.size() == gps::kRouteCommentLength,
                    "a route comment of its length", route.comment);
        for (const gps::UploadWaypoint& point : route.points)
            fuzz::check(point.identifier.size() == gps::kIdentifierLength &&
                            point.comment.size() == gps::kCommentLength,
                        "a route point's texts of their lengths", point.identifier);
    }
    fuzz::check(items <= ending.taken, "no more routes and points than packets taken");
    if (ending.kind == gps::UploadEnding::Kind::whole) checkWritten(download.routes);
    return 0;
}
