#include "gps/rate_change.h"

#include <signal.h>

#include <array>
#include <charconv>
#include <utility>

#include "formats/garmin_frame.h"
#include "formats/little_endian.h"
#include "gps/garmin_link.h"
#include "gps/packets.h"
#include "platform/signal_watch.h"

namespace plotkeep::gps {
namespace {

using platform::Clock;
using Reason = LinkStopped::Reason;

constexpr std::uint8_t kRateRequestStart = 28;
constexpr std::uint8_t kRateRequest = 48;
constexpr std::uint8_t kRateAnswer = 49;
// The command the receiver is to hear twice at its new rate.
constexpr std::uint8_t kRatePing = 58;

// A receiver that takes the request answers each step at once; one that
// does not take it never answers, and the transfer must not wait the
// link's long limit for that. It is also the receiver's own limit for the
// two pings after its switch.
constexpr auto kAnswerLimit = std::chrono::seconds(2);
// The receiver switches some 100 ms after the ACK of its answer: the host
// switches after that, so that the ACK leaves at the old rate whole.
constexpr auto kSwitchPause = std::chrono::milliseconds(100);

// The standard rate the receiver's answer stands for: it answers the rate
// its clock gives, within 5 % of the one asked (38361 for 38400).
std::optional<unsigned> standardRateNear(std::uint32_t answered) {
    auto near = [answered](unsigned rate) {
        std::uint64_t off = answered > rate ? answered - rate : rate - answered;
        return off * 20 <= rate;
    };
    if (near(kUsualRate)) return kUsualRate;
    for (unsigned rate : kFasterRates)
        if (near(rate)) return rate;
    return std::nullopt;
}

void awaitAck(GarminLink& link, std::uint8_t id) {
    for (;;) {
        const Packet& packet = link.readPacket();
        if (packet.id == pid::kAck && packet.size >= 1 && packet.bytes[0] == id) {
            link.advanced();
            return;
        }
    }
}

// The rate of the answer, passing over the ACK of the request.
std::uint32_t awaitRateAnswer(GarminLink& link) {
    for (;;) {
        const Packet& packet = link.readPacket();
        if (packet.id == kRateAnswer && packet.size >= 4) {
            link.advanced();
            return formats::le::u32(packet.data());
        }
    }
}

// One run of the exchange over a port at the rate it is at.
class Exchange {
public:
    Exchange(platform::Console& console, const Clock& clock, platform::SerialPort& port)
        : console_(console), clock_(clock), port_(port) {}

    // Up to the ACK of the receiver's answer: the standard rate it will
    // use, or nothing when it does not answer (an older receiver) or
    // answers a rate this port cannot take.
    std::optional<unsigned> request(unsigned wanted) {
        GarminLink link(port_, console_, clock_, kAnswerLimit);
        std::uint32_t answered = 0;
        try {
            const std::uint8_t start[2] = {0, 0};
            link.send(encodeFrame(kRateRequestStart, start));
            awaitAck(link, kRateRequestStart);
            std::array<std::uint8_t, 4> rate{};
            formats::le::put32(rate, 0, wanted);
            link.send(encodeFrame(kRateRequest, rate));
            answered = awaitRateAnswer(link);
        } catch (const LinkStopped& stop) {
            if (stop.reason == Reason::aborted || stop.reason == Reason::hungUp) throw;
            return std::nullopt;
        }
        std::optional<unsigned> rate = standardRateNear(answered);
        if (rate) link.send(acknowledgement(kRateAnswer));
        return rate;
    }

    // The switch to rate, once the receiver has taken it, and the two
    // pings it must hear there. Throws LinkStopped (noAnswer) when it does
    // not ACK them.
    void switchTo(unsigned rate) {
        pause();
        try {
            port_.setSpeed(rate);
        } catch (const platform::PortHungUp&) {
            throw LinkStopped(Reason::hungUp, "the serial line takes no other speed");
        }
        // A link of its own: what the old one held came at the old rate.
        // Both pings within the receiver's limit, so it is not moved on.
        GarminLink link(port_, console_, clock_, kAnswerLimit);
        const std::uint8_t ping[2] = {kRatePing, 0};
        for (int i = 0; i < 2; ++i) {
            link.send(encodeFrame(pid::kCommand, ping));
            for (;;) {
                const Packet& packet = link.readPacket();
                if (packet.id == pid::kAck && packet.size >= 1 && packet.bytes[0] == pid::kCommand)
                    break;
            }
        }
    }

private:
    // The one wait, without the port: what comes meanwhile waits in the
    // kernel. Escape ends the exchange here as anywhere in a transfer.
    void pause() {
        const Clock::time_point until = clock_.now() + kSwitchPause;
        for (auto left = until - clock_.now(); left > Clock::duration::zero();
             left = until - clock_.now()) {
            if (console_.waitForKey(left) != platform::Wake::key) continue;
            while (std::optional<platform::Key> key = console_.pollKey())
                if (key->is(platform::kEscape))
                    throw LinkStopped(Reason::aborted, "Escape pressed");
        }
    }

    platform::Console& console_;
    const Clock& clock_;
    platform::SerialPort& port_;
};

// The port at the faster rate; going, it takes the receiver and itself
// back to 9600.
class FastPort final : public platform::SerialPort {
public:
    FastPort(platform::Console& console, const Clock& clock,
             std::unique_ptr<platform::SerialPort> port, LinkRate& rate)
        : console_(console), clock_(clock), port_(std::move(port)), rate_(rate) {}

    FastPort(const FastPort&) = delete;
    FastPort& operator=(const FastPort&) = delete;

    // Runs on every way out, a signal's unwinding too: the signal was taken
    // from the watch before it was thrown, so the waits here see only a
    // new one, which ends the way back and is raised again for the next
    // look at the signals.
    ~FastPort() override {
        bool back = false;
        int signal = 0;
        try {
            Exchange exchange(console_, clock_, *port_);
            if (exchange.request(kUsualRate) == kUsualRate) {
                exchange.switchTo(kUsualRate);
                back = true;
            }
        } catch (const platform::Terminated& stop) {
            signal = stop.signal;
        } catch (...) {
        }
        if (!back) {
            rate_.lost = true;
            try {
                port_->setSpeed(kUsualRate);
            } catch (...) {
            }
        }
        if (signal != 0) ::raise(signal);
    }

    void write(std::span<const std::uint8_t> bytes) override { port_->write(bytes); }
    std::size_t readAvailable(std::span<std::uint8_t> into) override {
        return port_->readAvailable(into);
    }
    int waitHandle() const override { return port_->waitHandle(); }
    bool isNamedBy(const std::string& name) const override { return port_->isNamedBy(name); }
    void setSpeed(unsigned baud) override { port_->setSpeed(baud); }

private:
    platform::Console& console_;
    const Clock& clock_;
    std::unique_ptr<platform::SerialPort> port_;
    LinkRate& rate_;
};

}  // namespace

std::optional<unsigned> rateOfText(std::string_view text) {
    if (text.empty()) return kUsualRate;
    unsigned rate = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (rate == kUsualRate) return rate;
    for (unsigned faster : kFasterRates)
        if (rate == faster) return rate;
    return std::nullopt;
}

std::unique_ptr<platform::SerialPort> askForRate(platform::Console& console, const Clock& clock,
                                                 std::unique_ptr<platform::SerialPort> port,
                                                 unsigned wanted, LinkRate& rate) {
    rate = {};
    if (wanted == kUsualRate) return port;
    std::optional<unsigned> answer = Exchange(console, clock, *port).request(wanted);
    if (!answer || *answer == kUsualRate) {
        rate.declined = true;
        return port;
    }
    // From here on the receiver may be at the new rate: whatever ends the
    // transfer, the port takes it back.
    platform::SerialPort& line = *port;
    auto fast = std::make_unique<FastPort>(console, clock, std::move(port), rate);
    rate.rate = *answer;
    // Not heard at the new rate, the transfer ends: the receiver goes back
    // to 9600 by itself, or may be left where it is (rate.lost).
    Exchange(console, clock, line).switchTo(*answer);
    return fast;
}

}  // namespace plotkeep::gps
