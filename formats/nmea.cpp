#include "formats/nmea.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "formats/line_text.h"
#include "platform/files.h"

namespace plotkeep::formats {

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

int nmeaHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool nmeaChecksumIs(std::uint8_t sum, std::string_view stated) {
    if (stated.size() != 2) return false;
    int high = nmeaHexValue(stated[0]);
    int low = nmeaHexValue(stated[1]);
    return high >= 0 && low >= 0 && sum == high * 16 + low;
}

namespace {

// The top bit of every byte of word that is c, and nothing else: such a
// byte is zero after the exclusive-or, and the sum then sets the top bit of
// every byte that is not (no carry runs from one byte into the next, as the
// top bits are kept out of it).
std::uint64_t bytesOf(std::uint64_t word, char c) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t x = word ^ (0x0101010101010101ULL * static_cast<std::uint8_t>(c));
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

bool allDigits(std::string_view text) {
    bool digits = true;
    for (char c : text) digits &= isDigit(c);
    return digits;
}

// A position field and its hemisphere letter into kWidth digits of degrees
// and minutes, the point and two decimals, from `at` on, then the letter.
// The degrees are the digits before the minutes' two: zeros are put in
// front of a short field ("807.5", 8 degrees, gives "0807.50") and leading
// zeros beyond the width are dropped ("04807.038" gives "4807.03"). Missing
// decimals are zeros, further ones are cut. False when the field is not of
// that form: empty, holding anything but digits and one point, or with too
// many degree digits. The width is known here, so the copies are unrolled.
template <std::size_t kWidth>
bool putPosition(char* at, std::string_view field, std::string_view hemisphere, char positive,
                 char negative) {
    if (hemisphere.size() != 1 || (hemisphere[0] != positive && hemisphere[0] != negative))
        return false;
    const char* text = field.data();
    const std::size_t size = field.size();
    std::size_t point = 0;
    while (point < size && text[point] != '.') ++point;
    std::size_t first = 0;
    while (point - first > kWidth && text[first] == '0') ++first;
    const std::size_t digits = point - first;
    if (digits == 0 || digits > kWidth) return false;
    bool valid = true;
    for (std::size_t k = 0; k < kWidth; ++k) {
        const char c = k + digits < kWidth ? '0' : text[first + k + digits - kWidth];
        valid &= isDigit(c);
        at[k] = c;
    }
    const std::string_view decimals = point < size ? field.substr(point + 1) : std::string_view{};
    at[kWidth] = '.';
    at[kWidth + 1] = decimals.size() > 0 ? decimals[0] : '0';
    at[kWidth + 2] = decimals.size() > 1 ? decimals[1] : '0';
    at[kWidth + 3] = hemisphere[0];
    return valid && allDigits(decimals);
}

// hhmmss, or hhmmss and a fraction of the second ("123519.00"): the whole
// seconds. Anything else, an empty field too, is no time: "000000".
void putTime(char* at, std::string_view field) {
    constexpr std::size_t kSize = 6;
    bool whole =
        field.size() >= kSize &&
        (field.size() == kSize || (field[kSize] == '.' && allDigits(field.substr(kSize + 1))));
    for (std::size_t k = 0; k < kSize && whole; ++k) whole = isDigit(field[k]);
    std::memcpy(at, whole ? field.data() : "000000", kSize);
}

// Field numbers of the RMC and GLL sentences, the address being field 0:
// $GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A*hh
// $GPGLL,4807.038,N,01131.000,E,123519,A,A*hh
struct FieldNumbers {
    std::size_t latitude;  // the hemisphere, the longitude and its hemisphere follow
    std::size_t time;
    std::size_t status;
    std::size_t mode;
    std::size_t date;  // 0: none
};
constexpr FieldNumbers kRmcFields{3, 1, 2, 12, 9};
constexpr FieldNumbers kGllFields{1, 5, 6, 7, 0};

}  // namespace

NmeaSentence::NmeaSentence(std::string_view line) : data_(line.data()) {
    // One pass finds the commas and the "*" and sums the body. Where the
    // machine keeps the first character of a word in its lowest byte, eight
    // characters are taken at a time; the last few are put into a word of
    // zeros, and a zero is neither a comma nor a "*" and leaves the sum as
    // it is. The sum starts at the "$", which is taken out again at the end.
    const std::size_t size = line.size();
    std::size_t end = size;  // of the body: the "*" or the line's end
    std::uint64_t sums = 0;
    std::uint32_t count = 0;  // kept out of the object while the ends go in
    std::uint32_t* const ends = ends_.data();
    if constexpr (std::endian::native == std::endian::little) {
        // True at the "*".
        auto take = [&](std::uint64_t word, std::size_t at) {
            std::uint64_t commas = bytesOf(word, ',');
            const std::uint64_t stars = bytesOf(word, '*');
            if (stars != 0) {
                // Only what stands before the first "*" is the body's.
                const int bits = std::countr_zero(stars) & ~7;
                const std::uint64_t before = bits == 0 ? 0 : ~std::uint64_t{0} >> (64 - bits);
                word &= before;
                commas &= before;
                end = at + static_cast<std::size_t>(bits / 8);
            }
            sums ^= word;
            if (count < kMaxFields)
                for (; commas != 0; commas &= commas - 1)
                    ends[count++] = static_cast<std::uint32_t>(at + std::countr_zero(commas) / 8);
            return stars != 0;
        };
        std::size_t i = 0;
        bool atStar = false;
        for (; i + 8 <= size && !atStar; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, data_ + i, 8);
            atStar = take(word, i);
        }
        if (!atStar && i < size) {
            std::uint64_t word = 0;
            if (size >= 8) {
                std::memcpy(&word, data_ + size - 8, 8);
                word >>= 8 * (i + 8 - size);
            } else {
                for (std::size_t k = i; k < size; ++k)
                    word |= std::uint64_t{static_cast<std::uint8_t>(data_[k])} << (8 * (k - i));
            }
            take(word, i);
        }
    } else {
        for (std::size_t i = 0; i < size && end == size; ++i) {
            if (data_[i] == '*') {
                end = i;
                break;
            }
            if (data_[i] == ',' && count < kMaxFields)
                ends[count++] = static_cast<std::uint32_t>(i);
            sums ^= static_cast<std::uint8_t>(data_[i]);
        }
    }
    count = std::min<std::uint32_t>(count, kMaxFields);
    if (count < kMaxFields) ends[count++] = static_cast<std::uint32_t>(end);
    count_ = count;

    if (end < size) {
        sums ^= sums >> 32;
        sums ^= sums >> 16;
        sums ^= sums >> 8;
        // The first character is no part of the body, unless it is the "*".
        auto first = static_cast<std::uint8_t>(end == 0 ? 0 : data_[0]);
        auto sum = static_cast<std::uint8_t>(sums ^ first);
        damaged_ = !nmeaChecksumIs(sum, line.substr(end + 1));
    }
}

std::optional<NmeaFix> fixOf(const NmeaSentence& sentence, SentenceType type) {
    // Built where it is handed back: the texts go in a character at a time,
    // and a copy read in whole words right after would wait for each.
    std::optional<NmeaFix> fix;
    if (sentence.damaged() || (type != SentenceType::rmc && type != SentenceType::gll)) return fix;
    const FieldNumbers& at = type == SentenceType::rmc ? kRmcFields : kGllFields;
    // A GLL sentence of NMEA 0183 before 2.0 ends at its longitude or its
    // time: it has no status to say its fix is void.
    bool hasStatus = type == SentenceType::rmc || sentence.size() > at.status;
    if ((hasStatus && sentence.field(at.status) != "A") || sentence.field(at.mode) == "N")
        return fix;

    char* text = fix.emplace().text_.data();
    std::string_view date = at.date == 0 ? std::string_view{} : sentence.field(at.date);
    fix->hasDate_ = date.size() == 6 && allDigits(date);
    if (fix->hasDate_) std::memcpy(text + 23, date.data(), 6);
    putTime(text + 17, sentence.field(at.time));
    if (!putPosition<4>(text, sentence.field(at.latitude), sentence.field(at.latitude + 1), 'N',
                        'S') ||
        !putPosition<5>(text + 8, sentence.field(at.latitude + 2), sentence.field(at.latitude + 3),
                        'E', 'W'))
        fix.reset();
    return fix;
}

bool isSound(std::string_view line, SentenceType type) {
    NmeaSentence sentence(line);
    if (type == SentenceType::rmc || type == SentenceType::gll)
        return fixOf(sentence, type).has_value();
    // A receiver without a fix sends "$PGRMZ,,f,1": no altitude.
    if (type == SentenceType::altitude) return !sentence.damaged() && !sentence.field(1).empty();
    return !sentence.damaged();
}

namespace {

// $GPGLL,4812.345,N,01622.123,E,123456,A*27
// The position fields each in one or more pieces, copied one after the
// other. Returns the end of the sentence.
template <class... Pieces>
char* putGllSentence(char* at, const Pieces&... pieces) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char* const start = at;
    at = putTexts(at, "$GPGLL,", pieces..., ",A*");
    std::uint8_t sum =
        nmeaChecksum(std::string_view(start + 1, static_cast<std::size_t>(at - start) - 2));
    *at++ = kHex[sum >> 4];
    *at++ = kHex[sum & 0x0F];
    return at;
}

// The sentence and CR LF in place in the output buffer; only texts longer
// than the whole buffer take the way through a string. Fields cut from a
// point's texts or a track line always fit.
template <class... Pieces>
void writeGll(platform::OutputFile& out, const Pieces&... pieces) {
    const std::size_t room = sizeOfTexts("$GPGLL,", pieces..., ",A*00") + 2;
    if (room > platform::OutputFile::kBufferSize) {
        std::string line(room, '\0');
        line.resize(static_cast<std::size_t>(putGllSentence(line.data(), pieces...) - line.data()));
        out.writeLine(line);
        return;
    }
    char* at = putGllSentence(out.reserve(room), pieces...);
    out.commit(putTexts(at, "\r\n"));
}

}  // namespace

void writeRmcSentence(platform::OutputFile& out, const RmcFields& f) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line = "$GPRMC,";
    for (std::string_view part :
         {f.time, std::string_view(",A,"), f.latitude, std::string_view(","), f.latHemisphere,
          std::string_view(","), f.longitude, std::string_view(","), f.lonHemisphere,
          std::string_view(",,,"), f.date, std::string_view(",,")})
        line += part;
    const std::uint8_t sum = nmeaChecksum(std::string_view(line).substr(1));
    line += '*';
    line += kHex[sum >> 4];
    line += kHex[sum & 0x0F];
    out.writeLine(line);
}

void writeGllSentence(platform::OutputFile& out, const GllFields& f) {
    writeGll(out, f.latitude, ",", f.latHemisphere, ",", f.longitude, ",", f.lonHemisphere, ",",
             f.hours, f.minutes, f.seconds);
}

}  // namespace plotkeep::formats
