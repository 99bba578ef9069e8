#include "convert/nmea.h"

#include <cstring>

#include "formats/line_text.h"
#include "formats/nmea.h"
#include "platform/files.h"

namespace plotkeep::convert {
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
    std::uint8_t sum = formats::nmeaChecksum(
        std::string_view(start + 1, static_cast<std::size_t>(at - start) - 2));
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
