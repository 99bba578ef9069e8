#include "gps/garmin_link.h"

#include "gps/packets.h"

namespace plotkeep::gps {

using Reason = LinkStopped::Reason;

void GarminLink::write(std::span<const std::uint8_t> bytes) {
    try {
        port_.write(bytes);
    } catch (const platform::PortHungUp&) {
        throw LinkStopped(Reason::hungUp, "the serial line has hung up");
    }
}

// The packets are taken apart once here, so that a NAK naming one of them
// has that one sent alone. The bytes are the program's own frames: the
// lexer gives back every one of them (a CR after a request is passed over).
void GarminLink::send(std::span<const std::uint8_t> bytes) {
    lastSent_.clear();
    resends_ = 0;
    FrameLexer frames;
    for (std::uint8_t byte : bytes)
        if (frames.feed(byte) == FrameLexer::Result::frame) lastSent_.push_back(frames.packet());
    write(bytes);
}

// A NAK carries the id of the packet the receiver got damaged. The ACK and
// the request of a joined send are told apart by it; a NAK whose id is
// none of them (damaged itself, or sent without one) has them all go again.
void GarminLink::resendFor(const Packet& nak) {
    if (lastSent_.empty()) return;
    if (resends_ == kResendsOnNak)
        throw LinkStopped(Reason::transmissionError, "the receiver NAKs every resend");
    ++resends_;
    for (auto it = lastSent_.rbegin(); it != lastSent_.rend(); ++it)
        if (nak.size >= 1 && it->id == nak.bytes[0]) {
            write(encodeFrame(it->id, it->data()));
            return;
        }
    for (const Packet& packet : lastSent_) write(encodeFrame(packet.id, packet.data()));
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

// The answer must come within the limit, which only advanced() starts
// again: bytes that never make a frame (a receiver at another speed,
// noise), damaged frames and frames that are not the answer all end the
// wait as silence does.
const Packet& GarminLink::readPacket() {
    watchKeys();
    int badInARow = 0;
    for (;;) {
        while (begin_ < end_) {
            std::uint8_t byte = buffer_[begin_++];
            if (nmea_.feed(byte) && !frameSeen_ && ++sentences_ == kNmeaSentencesToTell)
                throw LinkStopped(Reason::nmeaText, "NMEA sentences instead of frames");
            switch (lexer_.feed(byte)) {
                case FrameLexer::Result::incomplete:
                    break;
                case FrameLexer::Result::frame:
                    frameSeen_ = true;
                    badInARow = 0;
                    if (lexer_.packet().id == pid::kNak) {
                        resendFor(lexer_.packet());
                        break;
                    }
                    return lexer_.packet();
                case FrameLexer::Result::badFrame:
                    if (++badInARow == kBadFramesInARow)
                        throw LinkStopped(Reason::transmissionError, "damaged frames");
                    write(negativeAcknowledgement(lexer_.badFrameId()));
                    break;
            }
        }
        // Checked here too: a line that never runs dry would never reach
        // the wait below.
        auto left = deadline_ - clock_.now();
        if (left <= platform::Clock::duration::zero())
            throw LinkStopped(Reason::noAnswer, "no answer");
        if (refill()) {
            watchKeys();
            continue;
        }
        if (console_.waitForInput(port_, left) == platform::Wake::key) watchKeys();
    }
}

}  // namespace plotkeep::gps
