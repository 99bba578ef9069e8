#include "convert/nmea_reader.h"

namespace plotkeep::convert {
namespace {

// 1-based columns of one form of a position sentence.
struct FieldColumns {
    int latitude;
    int latHemisphere;
    int longitude;
    int lonHemisphere;
    int time;
    int date;  // 0: the sentence has none
};

// $GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A
// $GPRMC,123519,A,4807.04,N,01131.00,E,022.4,084.4,230394,003.1,W*6A
constexpr FieldColumns kRmcThreeDecimals{17, 26, 28, 38, 8, 52};
constexpr FieldColumns kRmcTwoDecimals{17, 25, 27, 36, 8, 50};
constexpr int kRmcTestColumn = 24;
// $GPGLL,4807.038,N,01131.000,E,123519,A*2A
// $GPGLL,4807.04,N,01131.00,E,123519,A*2A
constexpr FieldColumns kGllThreeDecimals{8, 17, 19, 29, 31, 0};
constexpr FieldColumns kGllTwoDecimals{8, 16, 18, 27, 29, 0};
constexpr int kGllTestColumn = 27;

bool isDigit(std::string_view text) { return text.size() == 1 && text[0] >= '0' && text[0] <= '9'; }

}  // namespace

PositionFields positionFields(std::string_view line, PositionSentence sentence) {
    bool rmc = sentence == PositionSentence::Rmc;
    bool threeDecimals = isDigit(column(line, rmc ? kRmcTestColumn : kGllTestColumn, 1));
    const FieldColumns& at = rmc ? (threeDecimals ? kRmcThreeDecimals : kRmcTwoDecimals)
                                 : (threeDecimals ? kGllThreeDecimals : kGllTwoDecimals);
    return {.latitude = column(line, at.latitude, 7),
            .latHemisphere = column(line, at.latHemisphere, 1),
            .longitude = column(line, at.longitude, 8),
            .lonHemisphere = column(line, at.lonHemisphere, 1),
            .time = column(line, at.time, 6),
            .date = at.date == 0 ? std::string_view{} : column(line, at.date, 6)};
}

std::string_view altitudeField(std::string_view line) {
    // "$PGRMZ,1493,f,3*24": the tag and the character after it, whatever it
    // is, are passed over.
    std::string_view rest = column(line, static_cast<int>(kAltitudeTag.size()) + 2, line.size());
    if (rest.starts_with('-')) return {};
    return rest.substr(0, rest.find(','));
}

}  // namespace plotkeep::convert
