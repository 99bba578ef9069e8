#include "gps/garmin_link.h"

#include "gps/packets.h"

namespace plotkeep::gps {

using Reason = LinkStopped::Reason;

void GarminLink::send(std::span<const std::uint8_t> bytes) {
    try {
        port_.write(bytes);
    } catch (const platform::PortHungUp&) {
        throw LinkStopped(Reason::hungUp, "the serial line has hung up");
    }
}

void GarminLink::watchKeys() {
    while (std::optional<platform::Key> key = console_.pollKey())
        if (key->is(platform::kEscape)) throw LinkStopped(Reason::aborted, "Escape pressed");
}

// Takes what the port holds into the buffer; false when it holds nothing.
bool GarminLink::refill() {
    try {
        end_ = port_.readAvailable(buffer_);
    } catch (const platform::PortHungUp&) {
        throw LinkStopped(Reason::hungUp, "the serial line has hung up");
    }
    begin_ = 0;
    return end_ > 0;
}

// The answer must be whole within the limit: bytes that never make a frame
// (a receiver at another speed, noise) end the wait as silence does.
const Packet& GarminLink::readPacket() {
    watchKeys();
    int badInARow = 0;
    auto deadline = clock_.now() + kSilenceLimit;
    for (;;) {
        while (begin_ < end_) {
            switch (lexer_.feed(buffer_[begin_++])) {
                case FrameLexer::Result::incomplete:
                    break;
                case FrameLexer::Result::frame:
                    return lexer_.packet();
                case FrameLexer::Result::badFrame:
                    if (++badInARow == kBadFramesInARow)
                        throw LinkStopped(Reason::transmissionError, "damaged frames");
                    send(negativeAcknowledgement(lexer_.badFrameId()));
                    deadline = clock_.now() + kSilenceLimit;
                    break;
            }
        }
        // A line that never runs dry would never reach the wait below.
        if (refill()) {
            watchKeys();
            continue;
        }
        auto left = deadline - clock_.now();
        if (left <= platform::Clock::duration::zero())
            throw LinkStopped(Reason::noAnswer, "no answer");
        if (console_.waitForInput(port_, left) == platform::Wake::key) watchKeys();
    }
}

}  // namespace plotkeep::gps
