// The Garmin frame lexer on any byte stream. The first byte picks the mode:
//   even: the rest is fed as it is. Every frame the lexer returns, encoded
//     again, is exactly the bytes that ended at the byte that completed it,
//     and its checksum, added up here apart from the lexer, is good;
//   odd: the rest is read as packets (id, size byte, that many data bytes),
//     which are encoded and sent one after the other: the lexer returns
//     every one of them, in order, and reports no damaged frame.
// The lexer holds one packet and a few counters whatever it is fed, so its
// memory cannot grow with the stream.

#include <algorithm>
#include <vector>

#include "formats/garmin_frame.h"
#include "fuzz_support.h"

using namespace plotkeep;
using formats::FrameLexer;

namespace {

// The lexer's whole state lives in the object; it owns no storage elsewhere.
static_assert(sizeof(FrameLexer) < 512, "the lexer keeps one packet, not a buffer");

bool checksumHolds(const formats::Packet& packet, std::uint8_t checksum) {
    unsigned sum = packet.id + packet.size + checksum;
    for (std::size_t i = 0; i < packet.size; ++i) sum += packet.bytes[i];
    return sum % 256 == 0;
}

void feedAsItIs(std::string_view input) {
    FrameLexer lexer;
    for (std::size_t at = 0; at < input.size(); ++at) {
        if (lexer.feed(static_cast<std::uint8_t>(input[at])) != FrameLexer::Result::frame) continue;
        const formats::Packet& packet = lexer.packet();
        std::vector<std::uint8_t> frame = formats::encodeFrame(packet.id, packet.data());
        std::string_view encoded(reinterpret_cast<const char*>(frame.data()), frame.size());
        fuzz::check(
            frame.size() <= at + 1 && input.substr(at + 1 - frame.size(), frame.size()) == encoded,
            "a frame returned is the bytes that ended with it", encoded);
        // The checksum byte is the one before the closing DLE ETX, or the
        // second of a stuffed pair there.
        auto checksum = static_cast<std::uint8_t>(input[at - 2]);
        fuzz::check(checksumHolds(packet, checksum), "no frame with a bad checksum is taken",
                    encoded);
    }
}

void feedAsPackets(std::string_view input) {
    std::vector<formats::Packet> sent;
    std::vector<std::uint8_t> stream;
    while (input.size() >= 2) {
        formats::Packet packet;
        packet.id = static_cast<std::uint8_t>(input[0]);
        // Ids 3 and 16 (ETX, DLE) are never used: the lexer takes a DLE
        // after a DLE as a leader, an ETX as an end.
        if (packet.id == formats::kDle || packet.id == formats::kEtx) ++packet.id;
        std::size_t size =
            std::min<std::size_t>(static_cast<unsigned char>(input[1]), input.size() - 2);
        packet.size = static_cast<std::uint8_t>(size);
        for (std::size_t i = 0; i < size; ++i)
            packet.bytes[i] = static_cast<std::uint8_t>(input[2 + i]);
        input.remove_prefix(2 + size);
        std::vector<std::uint8_t> frame = formats::encodeFrame(packet.id, packet.data());
        stream.insert(stream.end(), frame.begin(), frame.end());
        sent.push_back(packet);
    }
    FrameLexer lexer;
    std::size_t received = 0;
    for (std::uint8_t byte : stream) {
        FrameLexer::Result result = lexer.feed(byte);
        fuzz::check(result != FrameLexer::Result::badFrame, "no good frame is taken as damaged");
        if (result != FrameLexer::Result::frame) continue;
        fuzz::check(received < sent.size(), "no more frames than were sent");
        const formats::Packet& want = sent[received++];
        const formats::Packet& got = lexer.packet();
        fuzz::check(got.id == want.id && got.size == want.size &&
                        std::equal(got.data().begin(), got.data().end(), want.data().begin()),
                    "each frame gives back the packet sent");
    }
    fuzz::check(received == sent.size(), "every frame sent is returned");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view rest = fuzz::bytesOf(data + 1, size - 1);
    if (data[0] % 2 == 0)
        feedAsItIs(rest);
    else
        feedAsPackets(rest);
    return 0;
}
