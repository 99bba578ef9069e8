#pragma once
// gpsd for tests: its socket is a fake line the test scripts (bytes after a
// delay, keys, the socket closed), as for a serial port; the console is
// given that line (FakeConsole console{gpsd.line()}). A refusing gpsd is
// one that nothing listens for. The greeting, where one is set, is there
// to be read the moment the connection stands, as gpsd sends it.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "platform/fake_serial_port.h"
#include "platform/gpsd_source.h"

namespace plotkeep::platform {

class FakeGpsd final : public GpsdConnector {
public:
    explicit FakeGpsd(FakeClock* clock = nullptr) : line_(std::make_shared<FakeLine>(clock)) {}

    FakeLine& line() { return *line_; }
    void greet(std::string greeting) { greeting_ = std::move(greeting); }
    // Every later connect finds nothing listening.
    void refuse() { refusing_ = true; }
    // Where the program asked to connect last.
    const std::optional<GpsdAddress>& asked() const { return asked_; }

    std::unique_ptr<SerialPort> connect(const GpsdAddress& address) override {
        asked_ = address;
        if (refusing_)
            throw PortUnavailable(noGpsdText(address), PortProblem::noSuchPort, address.text());
        return std::make_unique<Socket>(line_, greeting_);
    }

private:
    class Socket final : public SerialPort {
    public:
        Socket(std::shared_ptr<FakeLine> line, std::string greeting)
            : line_(std::move(line)), greeting_(std::move(greeting)) {}
        void write(std::span<const std::uint8_t> bytes) override { line_.write(bytes); }
        std::size_t readAvailable(std::span<std::uint8_t> into) override {
            if (greeting_.empty()) return line_.readAvailable(into);
            const std::size_t size = std::min(into.size(), greeting_.size());
            std::copy_n(greeting_.begin(), size, into.begin());
            greeting_.erase(0, size);
            return size;
        }
        int waitHandle() const override { return -1; }

    private:
        FakeSerialPort line_;
        std::string greeting_;
    };

    std::shared_ptr<FakeLine> line_;
    std::string greeting_;
    bool refusing_ = false;
    std::optional<GpsdAddress> asked_;
};

}  // namespace plotkeep::platform
