#pragma once
// What the two NMEA readers (to APRS history and to GARtrip text) share.
//
// A record sentence is an RMC (or, in the second pass, a GLL) sentence of
// any talker, read by its fields (formats/nmea.h). One that is damaged,
// void or without a position gives no record. A record is closed by the
// altitude of the $PGRMZ sentence that follows it, or, when another record
// sentence or the end of the file comes first, by the altitude as it stood.

#include <optional>
#include <string_view>

#include "convert/common.h"
#include "formats/nmea.h"
#include "platform/files.h"

namespace plotkeep::convert {

// The altitude text of a $PGRMZ sentence, its first field ("1493" of
// "$PGRMZ,1493,f,3*24"). Empty for a negative altitude and for a sentence
// without the field.
std::string_view altitudeField(const formats::NmeaSentence& sentence);

// One pass over source with sentence (rmc or gll) as the record sentence.
// Records is
//   void skipUnusable()             a record sentence without a fix came
//   void open(const NmeaFix& fix)   writes the record up to its altitude
//   void altitude(digits)           takes the altitude text of a $PGRMZ line
//   void close()                    writes the altitude and the line end
// The dots count the records written. Returns how many were written.
template <typename Records>
long long readRecordPass(platform::InputFile& source, formats::SentenceType sentence,
                         ProgressDots& dots, Records& records) {
    long long written = 0;
    bool open = false;  // a record waits for its altitude
    std::string_view line;
    while (source.readLine(line)) {
        formats::SentenceType type = formats::sentenceType(line);
        if (type == sentence) {
            if (open) records.close();
            std::optional<formats::NmeaFix> fix = formats::fixOf(formats::NmeaSentence(line), type);
            open = fix.has_value();
            if (!open) {
                records.skipUnusable();
                continue;
            }
            dots.dotIfDue();
            records.open(*fix);
            dots.count();
            ++written;
        } else if (open && type == formats::SentenceType::altitude) {
            // A damaged altitude is passed over like any other line: the
            // record keeps waiting for a sound one.
            formats::NmeaSentence altitude(line);
            if (altitude.damaged()) continue;
            records.altitude(altitudeField(altitude));
            records.close();
            open = false;
        }
    }
    if (open) records.close();
    return written;
}

}  // namespace plotkeep::convert
