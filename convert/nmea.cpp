#include "convert/nmea.h"

#include <initializer_list>

namespace plotkeep::convert {

std::uint8_t nmeaChecksum(std::string_view body) {
    std::uint8_t sum = 0;
    for (char c : body) sum ^= static_cast<std::uint8_t>(c);
    return sum;
}

void buildGllSentence(std::string& line, const GllFields& fields) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // clang-format off
    const std::initializer_list<std::string_view> parts = {
        "$GPGLL,", fields.latitude, ",", fields.latHemisphere, ",",
        fields.longitude, ",", fields.lonHemisphere, ",",
        fields.hours, fields.minutes, fields.seconds, ",A*"};
    // clang-format on
    // One resize and a plain copy: the parts are a few characters each, too
    // short to be worth a call to memcpy, and this runs once per point.
    std::size_t length = 2;  // the checksum digits
    for (std::string_view part : parts) length += part.size();
    line.resize(length);
    char* at = line.data();
    for (std::string_view part : parts)
        for (char c : part) *at++ = c;
    std::uint8_t sum = nmeaChecksum(std::string_view(line.data() + 1, length - 4));
    at[0] = kHex[sum >> 4];
    at[1] = kHex[sum & 0x0F];
}

}  // namespace plotkeep::convert
