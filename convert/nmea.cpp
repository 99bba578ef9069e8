#include "convert/nmea.h"

#include <cstring>

#include "formats/line_text.h"
#include "platform/files.h"

namespace plotkeep::convert {

// Exclusive-or never carries from one bit to the next, so eight characters
// can be taken at once: the eight sums build up side by side in one word
// and are folded into one at the end.
std::uint8_t nmeaChecksum(std::string_view body) {
    std::uint64_t sums = 0;
    std::size_t i = 0;
    for (; i + 8 <= body.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, body.data() + i, 8);
        sums ^= word;
    }
    sums ^= sums >> 32;
    sums ^= sums >> 16;
    sums ^= sums >> 8;
    auto sum = static_cast<std::uint8_t>(sums);
    for (; i < body.size(); ++i) sum ^= static_cast<std::uint8_t>(body[i]);
    return sum;
}

namespace {

// The longest sentence the fields can make.
std::size_t gllRoom(const GllFields& fields) {
    return formats::sizeOfTexts("$GPGLL,", fields.latitude, ",", fields.latHemisphere, ",",
                                fields.longitude, ",", fields.lonHemisphere, ",", fields.hours,
                                fields.minutes, fields.seconds, ",A*00");
}

// $GPGLL,4812.345,N,01622.123,E,123456,A*27
// Returns the end of the sentence.
char* putGllSentence(char* at, const GllFields& fields) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char* const start = at;
    // clang-format off
    at = formats::putTexts(at,
        "$GPGLL,", fields.latitude, ",", fields.latHemisphere, ",",
        fields.longitude, ",", fields.lonHemisphere, ",",
        fields.hours, fields.minutes, fields.seconds, ",A*");
    // clang-format on
    std::uint8_t sum =
        nmeaChecksum(std::string_view(start + 1, static_cast<std::size_t>(at - start) - 2));
    *at++ = kHex[sum >> 4];
    *at++ = kHex[sum & 0x0F];
    return at;
}

}  // namespace

void buildGllSentence(std::string& line, const GllFields& fields) {
    line.resize(gllRoom(fields));
    line.resize(static_cast<std::size_t>(putGllSentence(line.data(), fields) - line.data()));
}

void writeGllSentence(platform::OutputFile& out, const GllFields& fields) {
    const std::size_t room = gllRoom(fields) + 2;
    // Fields cut from a point's texts or a track line always fit; only
    // texts longer than the whole buffer take the way through a string.
    if (room > platform::OutputFile::kBufferSize) {
        std::string line;
        buildGllSentence(line, fields);
        out.writeLine(line);
        return;
    }
    char* at = putGllSentence(out.reserve(room), fields);
    out.commit(formats::putTexts(at, "\r\n"));
}

}  // namespace plotkeep::convert
