#include "platform/open_port.h"

#include <gtest/gtest.h>

#include "platform/fake_console.h"
#include "platform/fake_serial_port.h"

namespace plotkeep::platform {
namespace {

TEST(PortChoice, Com2OnlyForTwo) {
    const std::pair<const char*, PortChoice> cases[] = {
        {"2", PortChoice::com2}, {"1", PortChoice::com1},  {"", PortChoice::com1},
        {"3", PortChoice::com1}, {" 2", PortChoice::com1}, {"2 ", PortChoice::com1},
        {"02", PortChoice::com1}};
    for (auto [intf, choice] : cases) EXPECT_EQ(portChoiceOf(intf), choice) << '"' << intf << '"';
}

TEST(OpenChosenPort, OpensThePortOfTheSettingInTheGivenConfiguration) {
    FakeConsole console;
    FakeSerialPorts ports;
    EXPECT_NE(openChosenPort(console, ports, "2", LinkConfig::binaryLink), nullptr);
    EXPECT_EQ(ports.line().choice(), PortChoice::com2);
    EXPECT_EQ(ports.line().config(), LinkConfig::binaryLink);
    EXPECT_EQ(console.beeps(), 0);
}

TEST(OpenChosenPort, PortNotAvailableWhereTheCursorStandsWithABeepAndAKey) {
    FakeConsole console;
    FakeSerialPorts ports;
    ports.makeUnavailable();
    console.moveTo(7, 1);
    console.type("q");
    EXPECT_EQ(openChosenPort(console, ports, "1", LinkConfig::textLink), nullptr);
    EXPECT_EQ(console.row(7), "Serial port not available !");
    EXPECT_EQ(console.beeps(), 1);
    EXPECT_FALSE(console.keysLeft());
}

}  // namespace
}  // namespace plotkeep::platform
