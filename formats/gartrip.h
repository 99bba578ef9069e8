#pragma once
// GARtrip track text, one line per fix after two header lines:
//
//   "N 48°07.030'<TAB>E011°31.000'<TAB> 133360519 <TAB> 1 <TAB> <TAB>455"
//
// The position in degrees and minutes to three decimals, the time in
// seconds from 31 December 1989, the flag that starts a new track, an empty
// description and the altitude in whole metres. The degree sign is the
// byte of ISO 8859-1, as GARtrip reads it.

#include <string>
#include <string_view>

#include "formats/nmea.h"
#include "platform/files.h"

namespace plotkeep::formats {

void writeGartripHeader(platform::OutputFile& out);

// Seconds from 31 December 1989 00:00:00 to the date ddmmyy and time hhmmss,
// by the Gregorian calendar. Years 90 to 99 are 1990 to 1999, 00 to 89 are
// 2000 to 2089. The characters are read at their places in the text
// "ddmmyy hhmmss", so a short date shifts the time's characters, and the
// second is always the last two characters.
class GartripTimes {
public:
    double of(std::string_view date, std::string_view time);

private:
    static constexpr std::size_t kDateLength = 6;

    bool haveLast_ = false;
    char lastDate_[kDateLength] = {};
    float lastDays_ = 0;
};

// The line up to its altitude: the fix, the time text as numberText gives
// it (its sign position is dropped) and the new-track flag.
void writeGartripPosition(platform::OutputFile& out, const NmeaFix& fix, std::string_view time,
                          bool newTrack);

// The altitude that ends a line: "1493" of "$PGRMZ,1493,f,3*24" gives "455":
// the last six characters of "0" and the altitude text, in feet, made
// metres and rounded down. "0" until an altitude is taken.
class GartripAltitude {
public:
    void take(std::string_view feetDigits);
    // The altitude and the line end.
    void writeLineEnd(platform::OutputFile& out) const;

private:
    std::string text_ = " 0";  // as numberText gives it
};

}  // namespace plotkeep::formats
