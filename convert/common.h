#pragma once
// What the converters share: the progress dots, the closing message and the
// guard that keeps a target from overwriting one of its own inputs.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "convert/report.h"
#include "formats/plk.h"
#include "formats/point_text.h"
#include "platform/console.h"
#include "platform/files.h"

namespace plotkeep::convert {

// "Converting " and one dot for the first record and every fortieth after it,
// told to the report, which draws them or keeps its own count.
class ProgressDots {
public:
    explicit ProgressDots(ConversionReport& report) : report_(report) {}
    // The records start ("Converting " where the cursor stands).
    void start() { report_.started(); }
    // A dot when the counter stands at 0.
    void dotIfDue() {
        if (counter_ == 0) report_.dot(records_);
    }
    // Counts one record; the counter runs from 0 to 39.
    void count() {
        counter_ = counter_ == 39 ? 0 : counter_ + 1;
        ++records_;
    }

private:
    ConversionReport& report_;
    int counter_ = 0;
    long long records_ = 0;
};

// For a source's reads: lets signals through between them, so Ctrl-C ends
// a conversion at once also while it reads lines that show nothing. Each
// file opened counts its reads from 0.
inline std::function<void()> takingSignals(ConversionReport& report) {
    return [&report, reads = std::uint64_t{0}]() mutable { report.beforeRead(reads++); };
}

// Hands each point of a PLK source with its texts to write, with the dots of
// the PLK converters: a dot is due before the end of the file is tested.
template <typename WritePoint>
void forEachPlkPoint(platform::InputFile& source, ProgressDots& dots, WritePoint&& write) {
    formats::PlkReader reader(source);
    formats::PointFormatter formatter;
    formats::PackedTrackRecord record;
    for (;;) {
        dots.dotIfDue();
        if (!reader.next(record)) break;
        write(record, formatter.format(record.latitude, record.longitude, record.time));
        dots.count();
    }
}

struct FileNames {
    std::string source;
    std::string target;
};

// The screen every two-file converter starts with: its title on row 2, the
// source prompt on row 6, the target prompt on row 8; the cursor is left on
// row 11.
FileNames askFileNames(platform::Console& console, std::string_view title,
                       std::string_view sourcePrompt, std::string_view targetPrompt);

// Throws FileError (TargetIsSource) when target names one of the open
// inputs, before the target is created and empties it.
void refuseTargetThatIsSource(const std::string& target,
                              std::initializer_list<const platform::InputFile*> sources);

// Beep, lineEnds line ends (the first ends the row of dots), the message,
// then a key.
void finish(platform::Console& console, int lineEnds, std::string_view message);

}  // namespace plotkeep::convert
