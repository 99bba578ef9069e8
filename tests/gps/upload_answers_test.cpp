// The upload's exchange with a later receiver over the scripted line, byte
// for byte: the protocol array awaited after the ACK of the product data,
// then the records in the types it names.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "gps/packets.h"
#include "gps/upload.h"
#include "gps/upload_records.h"
#include "platform/fake_console.h"
#include "platform/fake_serial_port.h"

namespace plotkeep::gps {
namespace {

using namespace std::chrono_literals;

std::string frame(std::uint8_t id, const Bytes& data) {
    Bytes bytes = encodeFrame(id, data);
    return {bytes.begin(), bytes.end()};
}

std::string ack(std::uint8_t id) { return frame(pid::kAck, {id, 0}); }

struct Quiet : UploadReport {
    void progress(unsigned, unsigned) override {}
};

// The eTrex Venture HC's array, in part: A100 D110, A201 D202 D110 D210,
// A302 D312 D302.
const Bytes kArray = {'P', 0,   0, 'L', 1,   0, 'A', 100, 0, 'D', 110, 0, 'A', 201, 0, 'D', 202, 0,
                      'D', 110, 0, 'D', 210, 0, 'A', 46,  1, 'D', 56,  1, 'D', 46,  1};

TEST(UploadOverFakeLine, ARouteToAReceiverOfAnArray) {
    platform::FakeClock clock;
    platform::FakeSerialPorts ports{&clock};
    platform::FakeLine& line = ports.line();
    platform::FakeConsole console{line};
    line.arrive(ack(pid::kProductRequest), 10ms);
    line.arrive(frame(pid::kProductData, {0xB7, 2, 4, 1, 'V', 'H', 'C', 0}), 10ms);
    line.arrive(frame(pid::kProtocolArray, kArray), 10ms);
    for (std::uint8_t id : {pid::kRecords, pid::kRouteHeader, pid::kRouteWaypoint, pid::kRouteLink,
                            pid::kRouteWaypoint, pid::kTransferComplete})
        line.arrive(ack(id), 10ms);

    UploadData data;
    data.routes = {{1, "Trip", {{"A1", 1, 2, ""}, {"B2", 3, 4, ""}}}};
    std::unique_ptr<platform::SerialPort> port =
        ports.open(platform::PortChoice::com1, platform::LinkConfig::binaryLink);
    Quiet report;
    UploadEnding ending = uploadToGps(console, clock, *port, UploadKind::routes, data, report);
    EXPECT_EQ(ending.kind, UploadEnding::Kind::whole);
    EXPECT_EQ(ending.productId, 695u);

    // Names as the receiver takes them: mixed case, without padding.
    UploadRoute sent{1, "Trip" + std::string(16, ' '), {}};
    UploadWaypoint a{"A1", 1, 2, ""};
    UploadWaypoint b{"B2", 3, 4, ""};
    const std::string expected =
        frame(pid::kProductRequest, {0x20}) + ack(pid::kProductData) + ack(pid::kProtocolArray) +
        frame(pid::kRecords, {4, 0}) + frame(pid::kRouteHeader, routeHeaderData(sent, 202)) +
        frame(pid::kRouteWaypoint, waypointData(a, 110)) +
        frame(pid::kRouteLink, routeLinkData(210)) +
        frame(pid::kRouteWaypoint, waypointData(b, 110)) + frame(pid::kTransferComplete, {4, 0});
    EXPECT_EQ(line.written(), expected);
    EXPECT_EQ(routeHeaderData(sent, 202), (Bytes{'T', 'r', 'i', 'p', 0}));
}

}  // namespace
}  // namespace plotkeep::gps
