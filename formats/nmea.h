#pragma once
// NMEA 0183 sentences read by their fields.
//
//   $GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A
//
// A sentence is "$", its address (a talker of two letters and a type of
// three, or "P" and a maker's code for a proprietary sentence), its fields,
// each after a comma, and, where the sender gives one, "*" and the checksum:
// two hex digits of the exclusive-or of everything between "$" and "*".
// Receivers differ in the widths of their fields (minutes to two decimals
// or to five, the time with or without hundredths, empty fields for what
// they do not know), so fields are found by their commas, never by their
// columns.
//
// A sentence whose checksum is there but is not the sentence's own was
// damaged on the line and is not read. One without a checksum is taken as
// it stands: older receivers and hand-made files leave it out.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plotkeep::platform {
class OutputFile;
}

namespace plotkeep::formats {

// The exclusive-or of every character of the sentence body, the text
// between "$" and "*".
std::uint8_t nmeaChecksum(std::string_view body);
// The value of a hex digit of a checksum (either case); -1 for any other
// character.
int nmeaHexValue(char c);
// Whether the text after "*" states the sum: exactly two hex digits.
bool nmeaChecksumIs(std::uint8_t sum, std::string_view stated);

// The sentences the program reads. rmc and gll come from any talker
// ("$GPRMC", "$GNRMC", "$BDGLL", ...): a receiver that combines several
// satellite systems names itself GN, one that uses only another system's
// satellites GL, GA or BD. altitude is Garmin's own "$PGRMZ".
enum class SentenceType { other, rmc, gll, altitude };

// The type of a line by its address alone, so that it can be asked of every
// line of a log. Case matters; the address ends at a comma, a "*" or the end
// of the line.
inline SentenceType sentenceType(std::string_view line) {
    if (line.size() < 6 || line[0] != '$') return SentenceType::other;
    if (line.size() > 6 && line[6] != ',' && line[6] != '*') return SentenceType::other;
    if (line[1] == 'P')  // a maker's own sentence: "P" and the maker's code
        return line.substr(1, 5) == "PGRMZ" ? SentenceType::altitude : SentenceType::other;
    auto isTalkerLetter = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (!isTalkerLetter(line[1]) || !isTalkerLetter(line[2])) return SentenceType::other;
    std::string_view type = line.substr(3, 3);
    if (type == "RMC") return SentenceType::rmc;
    if (type == "GLL") return SentenceType::gll;
    return SentenceType::other;
}

// A sentence cut into its fields, views into the line it was made from.
// Nothing is copied or allocated: the converters read millions of them.
class NmeaSentence {
public:
    // No sentence read here has more; the fields after these are not kept.
    static constexpr std::size_t kMaxFields = 16;

    explicit NmeaSentence(std::string_view line);

    // The checksum is there and is not the sentence's: anything after "*"
    // other than the two hex digits of the sum (either case).
    bool damaged() const { return damaged_; }

    // The fields there are, the address counted.
    std::size_t size() const { return count_; }

    // Field 0 is the address ("$GPRMC"), field i the i-th after it; empty
    // for a field the sentence does not have.
    std::string_view field(std::size_t i) const {
        if (i >= count_ || i >= kMaxFields) return {};
        std::uint32_t start = i == 0 ? 0 : ends_[i - 1] + 1;
        return {data_ + start, ends_[i] - start};
    }

private:
    const char* data_;
    // Where each field ends: at its comma, at the "*" or at the line's end.
    // Room for the commas of one more word of eight characters, which are
    // put down before the count is looked at.
    std::array<std::uint32_t, kMaxFields + 8> ends_;
    std::uint32_t count_ = 0;
    bool damaged_ = false;
};

// The position and time of one fix in the widths the program's files carry:
// minutes to two decimals, the further ones cut, not rounded; the time of
// day to the second.
class NmeaFix {
public:
    // "4807.03": two degree digits, two minute digits, the point, two
    // decimals. "4807.038", "4807.0381" and "4807.03" all give "4807.03",
    // "4807.0" gives "4807.00" and "807.5" gives "0807.50".
    std::string_view latitude() const { return text(0, 7); }
    std::string_view latHemisphere() const { return text(7, 1); }  // "N" or "S"
    // "01131.00", with three degree digits.
    std::string_view longitude() const { return text(8, 8); }
    std::string_view lonHemisphere() const { return text(16, 1); }  // "E" or "W"
    // "123519" of "123519" or "123519.00"; "000000" when the sentence gives
    // no time of the form hhmmss.
    std::string_view time() const { return text(17, 6); }
    // "230394"; empty when the sentence gives no date of the form ddmmyy
    // (a GLL sentence never does).
    std::string_view date() const { return text(23, hasDate_ ? 6 : 0); }

private:
    friend std::optional<NmeaFix> fixOf(const NmeaSentence& sentence, SentenceType type);

    std::string_view text(std::size_t at, std::size_t size) const {
        return {text_.data() + at, size};
    }

    std::array<char, 29> text_{};
    bool hasDate_ = false;
};

// The fix of an RMC or a GLL sentence. Nothing when the sentence gives no
// valid one: damaged; a status other than "A" (data valid), such as "V"
// (void); the mode indicator "N" (not valid, NMEA 2.3 on); a latitude or a
// longitude that is empty or not of the form of one, or without its
// hemisphere letter. A GLL sentence without a status field (NMEA 0183
// before 2.0) is taken, as is one without a time.
std::optional<NmeaFix> fixOf(const NmeaSentence& sentence, SentenceType type);

// Whether a line of the given type (as sentenceType tells it) is sound: not
// damaged, for RMC and GLL a valid fix, for $PGRMZ an altitude (a receiver
// without a fix leaves it empty).
bool isSound(std::string_view line, SentenceType type);

// The $GPGLL sentence that the track-to-NMEA converters write, one per
// point: position with minutes to three decimals, time of day, status "A"
// and the checksum. The date of a point has no place in it.
//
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

// $GPRMC,123456,A,4812.345,N,01622.123,E,,,251226,,*05
// The RMC sentence of a position without a speed or a course, as GPX to
// NMEA writes it before the GLL sentence of the same point: time and date
// empty for a point without a time. The texts are the GLL fields' and
// "ddmmyy".
struct RmcFields {
    std::string_view latitude;       // DDMM.mmm
    std::string_view latHemisphere;  // N or S
    std::string_view longitude;      // DDDMM.mmm
    std::string_view lonHemisphere;  // E or W
    std::string_view time;           // hhmmss, or empty
    std::string_view date;           // ddmmyy, or empty
};
void writeRmcSentence(platform::OutputFile& out, const RmcFields& fields);

// $GPGLL,4812.345,N,01622.123,E,123456,A*27
// The sentence and CR LF, built in place in the output buffer.
void writeGllSentence(platform::OutputFile& out, const GllFields& fields);

// The sentence of a point's texts, a PointText or a PCX5 line
// (formats/pcx5.h): the minutes keep three of their five decimals, cut, not
// rounded; the date and the altitude are not written. "N4812.34567" gives
// "4812.345" and "N", a line cut short its shorter parts.
template <class Point>
void writeGllSentence(platform::OutputFile& out, const Point& point) {
    auto degreesAndMinutes = [](std::string_view position, std::size_t degrees) {
        return position.substr(position.empty() ? 0 : 1, degrees + 6);
    };
    writeGllSentence(
        out, GllFields{degreesAndMinutes(point.latitude(), point.latDegrees().size()),
                       point.latHemisphere(),
                       degreesAndMinutes(point.longitude(), point.lonDegrees().size()),
                       point.lonHemisphere(), point.hours(), point.minutes(), point.seconds()});
}

}  // namespace plotkeep::formats
