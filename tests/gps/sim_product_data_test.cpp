// The simulated receiver's answer to the product request: extended product
// data first when asked, the product data, and the protocol array only once
// the host has acknowledged the product data, after the delay asked.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "sim/models.h"
#include "sim/receiver.h"
#include "sim_host.h"

namespace plotkeep::sim {
namespace {

TEST(SimulatedProductData, ComesAsTheModelSendsIt) {
    struct {
        const char* model;
        unsigned extended;
        std::uint16_t product;
        std::uint16_t software;
        std::string description;
        bool array;
    } cases[] = {
        {"gps12", 0, 77, 460, "GPS 12 Software Version 4.60", false},
        {"gps12-old", 1, 77, 250, "GPS 12 Software Version 2.50", false},
        {"etrex", 0, 130, 315, "eTrex Software Version 3.15", true},
        {"etrex-venture-hc", 3, 695, 260, "eTrex Venture HC Software Version 2.60", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ReceiverOptions options;
        options.model = findModel(c.model);
        options.extendedProductData = c.extended;
        SimulatedReceiver receiver(options);
        SimHost host(receiver);
        host.send(254, {});
        std::vector<Packet> got = host.received();
        ASSERT_EQ(got.size(), 2 + c.extended);
        EXPECT_EQ(got[0], (Packet{6, {254, 0}}));
        for (unsigned i = 0; i < c.extended; ++i) EXPECT_EQ(got[1 + i].first, 248);
        const Packet& product = got.back();
        ASSERT_EQ(product.first, 255);
        EXPECT_EQ(product.second[0] | product.second[1] << 8, c.product);
        EXPECT_EQ(product.second[2] | product.second[3] << 8, c.software);
        EXPECT_EQ(std::string(product.second.begin() + 4, product.second.end()),
                  c.description + '\0');
        // Nothing more until the host acknowledges it.
        EXPECT_TRUE(host.received().empty());
        host.send(6, {255, 0});
        got = host.received();
        ASSERT_EQ(got.size(), c.array ? 1u : 0u);
        if (!c.array) continue;
        // Tag and number, three bytes each, in the order of the model.
        const auto& protocols = options.model->protocols;
        ASSERT_EQ(got[0].first, 253);
        ASSERT_EQ(got[0].second.size(), 3 * protocols.size());
        for (std::size_t i = 0; i < protocols.size(); ++i) {
            EXPECT_EQ(got[0].second[3 * i], protocols[i].tag);
            EXPECT_EQ(got[0].second[3 * i + 1] | got[0].second[3 * i + 2] << 8,
                      protocols[i].number);
        }
    }
}

TEST(SimulatedProductData, TheArrayWaitsForItsDelay) {
    ReceiverOptions options;
    options.model = findModel("gpsmap76");
    options.protocolArrayDelay = std::chrono::seconds(30);
    SimulatedReceiver receiver(options);
    SimHost host(receiver);
    host.send(254, {});
    ASSERT_EQ(host.received().size(), 2u);
    auto acknowledged = std::chrono::steady_clock::now();
    host.send(6, {255, 0});
    EXPECT_TRUE(host.received().empty());
    ASSERT_TRUE(receiver.nextDue().has_value());
    EXPECT_GE(*receiver.nextDue(), acknowledged + std::chrono::seconds(29));
}

// The types each model speaks, from its array or the product table: the D
// tags belong to the A tag before them, whatever follows.
TEST(SimulatedModels, SpeakTheTypesOfTheirArrayOrTable) {
    struct {
        const char* model;
        std::uint16_t software;
        DataTypes types;
    } cases[] = {
        {"gps12", 460, {103, 200, 201, 0, 300, 0, 300}},
        {"gps12", 300, {100, 200, 201, 0, 300, 0, 300}},
        {"gps12", 301, {103, 200, 201, 0, 300, 0, 300}},
        {"gps2plus", 206, {103, 200, 201, 0, 300, 0, 300}},
        {"gps3", 205, {104, 200, 201, 0, 300, 0, 300}},
        {"etrex", 315, {108, 201, 202, 210, 301, 310, 301}},
        {"etrex-venture-hc", 260, {110, 201, 202, 210, 302, 312, 302}},
        {"gpsmap76", 360, {109, 201, 202, 210, 301, 310, 301}},
        {"gpsv", 270, {108, 201, 202, 210, 301, 310, 301}},
        {"realtime", 300, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.software));
        DataTypes t = typesOf(*findModel(c.model), c.software);
        EXPECT_EQ(t.waypoint, c.types.waypoint);
        EXPECT_EQ(t.route, c.types.route);
        EXPECT_EQ(t.routeHeader, c.types.routeHeader);
        EXPECT_EQ(t.routeLink, c.types.routeLink);
        EXPECT_EQ(t.track, c.types.track);
        EXPECT_EQ(t.trackHeader, c.types.trackHeader);
        EXPECT_EQ(t.trackPoint, c.types.trackPoint);
    }
}

// A model's random data makes the framing escape DLE bytes often: in the
// data, as a packet's size and as its checksum.
TEST(SimulatedModels, DataForcesDleStuffing) {
    for (const Model& model : models()) {
        if (model.original || typesOf(model, model.software).track == 0) continue;
        SCOPED_TRACE(model.name);
        ReceiverOptions options;
        options.model = &model;
        fillWithModelData(options, model, 35, 6, 1);
        SimulatedReceiver receiver(options);
        SimHost host(receiver);
        std::size_t records = 0;
        for (std::uint8_t command : {std::uint8_t{6}, std::uint8_t{7}, std::uint8_t{4}}) {
            host.send(10, {command, 0});
            for (bool done = false; !done;) {
                std::vector<Packet> got = host.received();
                ASSERT_FALSE(got.empty());
                for (const Packet& p : got) {
                    if (p.first == 6) continue;
                    host.send(6, {p.first, 0});
                    done = p.first == 12;
                    records += p.first != 27 && p.first != 12;
                }
            }
        }
        EXPECT_EQ(receiver.transfersCompleted(), 3);
        EXPECT_GT(host.stuffing.doubled, records / 2);
        EXPECT_GE(host.stuffing.checksums, 35u / 7);
        if (typesOf(model, model.software).trackHeader != 0) {
            EXPECT_GE(host.stuffing.sizes, 1u);
        }
    }
}

// A command for a protocol the model lacks is acknowledged and nothing
// else, as the receiver ignores it.
TEST(SimulatedModels, IgnoreACommandForAProtocolTheyLack) {
    ReceiverOptions options;
    options.model = findModel("realtime");
    SimulatedReceiver receiver(options);
    SimHost host(receiver);
    for (std::uint8_t command : {std::uint8_t{4}, std::uint8_t{6}, std::uint8_t{7}}) {
        host.send(10, {command, 0});
        EXPECT_EQ(host.received(), (std::vector<Packet>{{6, {10, 0}}})) << int(command);
    }
}

}  // namespace
}  // namespace plotkeep::sim
