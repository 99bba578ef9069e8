#pragma once
// The $GPGLL sentence that the track-to-NMEA converters write, one per point:
// position with minutes to three decimals, time of day, status "A" and the
// checksum. The date of a point has no place in it.

#include <string>
#include <string_view>

namespace plotkeep::platform {
class OutputFile;
}

namespace plotkeep::convert {

// The fields as texts, copied into the sentence as they are; a field cut
// short by a short source line stays short.
struct GllFields {
    std::string_view latitude;       // DDMM.mmm
    std::string_view latHemisphere;  // N or S
    std::string_view longitude;      // DDDMM.mmm
    std::string_view lonHemisphere;  // E or W
    std::string_view hours;
    std::string_view minutes;
    std::string_view seconds;
};

// $GPGLL,4812.345,N,01622.123,E,123456,A*27
// Replaces the content of line, keeping its storage, so that a converter can
// build every sentence in the same string.
void buildGllSentence(std::string& line, const GllFields& fields);

// The same sentence and CR LF, built in place in the output buffer.
void writeGllSentence(platform::OutputFile& out, const GllFields& fields);

}  // namespace plotkeep::convert
