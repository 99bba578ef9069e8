// The frame lexer on any bytes, as the tracklog hears them. Every frame it
// reports is one worked out here apart from it: from a DLE and an id (neither DLE nor ETX)
// the size, data and checksum with their DLEs doubled, then DLE ETX ending
// at the byte reported, the sum of id, size, data and checksum 0 modulo
// 256. Then a frame made from the first bytes, sent after the input and a
// zero byte, is reported at its last byte, whatever came before it.

#include <optional>
#include <string>

#include "formats/garmin_frame.h"
#include "fuzz_support.h"

using namespace plotkeep;
using formats::FrameLexer;

namespace {

constexpr char kDle = 0x10;
constexpr char kEtx = 0x03;

// The byte at at, a doubled DLE taken as one; nothing for a lone DLE or
// the end of the input.
std::optional<unsigned char> unstuffed(std::string_view bytes, std::size_t& at) {
    if (at >= bytes.size()) return std::nullopt;
    char byte = bytes[at++];
    if (byte != kDle) return static_cast<unsigned char>(byte);
    if (at >= bytes.size() || bytes[at] != kDle) return std::nullopt;
    ++at;
    return static_cast<unsigned char>(kDle);
}

// Whether a good frame starts at start and ends with the byte at end.
bool frameBetween(std::string_view bytes, std::size_t start, std::size_t end) {
    if (bytes[start] != kDle || start + 1 >= bytes.size()) return false;
    char id = bytes[start + 1];
    if (id == kDle || id == kEtx) return false;
    std::size_t at = start + 2;
    unsigned sum = static_cast<unsigned char>(id);
    std::optional<unsigned char> size = unstuffed(bytes, at);
    if (!size) return false;
    sum += *size;
    for (unsigned n = 0; n <= *size; ++n) {  // the data, then the checksum
        std::optional<unsigned char> byte = unstuffed(bytes, at);
        if (!byte) return false;
        sum += *byte;
    }
    return at + 1 == end && bytes[at] == kDle && bytes[end] == kEtx && sum % 256 == 0;
}

bool frameEndsAt(std::string_view bytes, std::size_t end) {
    // A frame is at most 2 * 257 + 4 bytes long.
    std::size_t first = end > 520 ? end - 520 : 0;
    for (std::size_t start = first; start < end; ++start)
        if (frameBetween(bytes, start, end)) return true;
    return false;
}

std::string frameOf(std::string_view bytes) {
    char id = bytes.empty() || bytes[0] == kDle || bytes[0] == kEtx ? 0x11 : bytes[0];
    std::string_view data = bytes.substr(bytes.empty() ? 0 : 1, 255);
    std::string frame{kDle, id};
    unsigned sum = static_cast<unsigned char>(id) + static_cast<unsigned>(data.size());
    auto put = [&](char byte) {
        frame.push_back(byte);
        if (byte == kDle) frame.push_back(kDle);
    };
    put(static_cast<char>(data.size()));
    for (char byte : data) {
        put(byte);
        sum += static_cast<unsigned char>(byte);
    }
    put(static_cast<char>((256 - sum % 256) % 256));
    frame += {kDle, kEtx};
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzz::bytesOf(data, std::min<std::size_t>(size, 1 << 14));
    std::string bytes(input);
    bytes.push_back('\0');
    const std::string frame = frameOf(input);
    bytes += frame;

    FrameLexer lexer;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        bool reported =
            lexer.feed(static_cast<std::uint8_t>(bytes[at])) == FrameLexer::Result::frame;
        if (reported)
            fuzz::check(frameEndsAt(bytes, at), "a frame reported is a good frame",
                        bytes.substr(0, at + 1));
        if (at + 1 == bytes.size())
            fuzz::check(reported, "a frame after anything but a lone DLE is seen", frame);
    }
    return 0;
}
