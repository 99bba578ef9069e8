#pragma once
// How a conversion tells whoever started it how far it has come, what it
// changed on the way and how it ended. The conversion itself is one
// function per converter (jobs.h) that is given its file names and
// settings; the conversion menu draws its "Converting " row and dots
// through a ScreenReport, the command line keeps a progress line on its
// terminal and writes the notices and counts as lines of their own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace plotkeep::convert {

// How a conversion ended when no FileError ended it. The target is in place
// in every case but noPositionSentence, which keeps the old file.
enum class ConversionEnding {
    complete,
    noPositionSentence,  // an NMEA source without a record: no target written
    pointsReduced,       // a map of more than 2990 track points, thinned
    labelsReduced,       // a map with 199 waypoints or more: the first 199 are labels
};

struct ConversionResult {
    ConversionEnding ending = ConversionEnding::complete;
    std::string note{};  // the map's note file; empty for the other converters

    // What the GPX conversions count; the others leave them 0.
    long long trackPoints = 0;  // written
    long long waypoints = 0;    // written, route points included
    // Left out: a position beyond a pole or 180 degrees, or a source line
    // whose position cannot be read.
    long long leftOut = 0;
    long long timesDropped = 0;       // times the target cannot hold
    long long elevationsDropped = 0;  // elevations the target cannot hold
    // Route points that named a waypoint already written, at its place.
    long long repeated = 0;
    // Points of a kind the target does not take (waypoints of a GPX written
    // to a track, track points to a waypoint file, route points without
    // routes).
    long long notTaken = 0;
};

// The closing message of the conversion menu for an ending.
std::string_view closingMessageOf(ConversionEnding ending);

// What a result's counts have to tell beside the points written, one line
// each: "3 points left out: position out of range". Empty when all went in.
std::vector<std::string> summaryLines(const ConversionResult& result);

class ConversionReport {
public:
    virtual ~ConversionReport() = default;
    // Before read n (counted from 0 for each file opened) of a file the
    // conversion reads; a signal that has arrived ends the conversion here
    // (the adapter throws), so that Ctrl-C is taken at once also while
    // lines that give no record are read through.
    virtual void beforeRead(std::uint64_t n) = 0;
    // The target is open; the records come.
    virtual void started() = 0;
    // At the first record and at every fortieth after it; records is how
    // many came before this one.
    virtual void dot(long long records) = 0;
    // Called by a converter that writes a second file (the map's note) once
    // the first is in place, before the second is made.
    virtual void targetWritten(ConversionEnding) {}
    // A change the conversion made to what it was given, one line: a name
    // fitted for the receiver, "name "Home-1" -> HOME1".
    virtual void notice(const std::string&) {}
};

// The conversion menu's report: lineEnds line ends and "Converting " where
// the cursor stands when the records start, then one "." a dot; signals
// through the console.
class ScreenReport : public ConversionReport {
public:
    ScreenReport(platform::Console& console, int lineEnds)
        : console_(console), lineEnds_(lineEnds) {}
    void beforeRead(std::uint64_t) override { console_.takeSignals(); }
    void started() override;
    void dot(long long) override { console_.write("."); }

protected:
    platform::Console& console_;

private:
    int lineEnds_;
};

}  // namespace plotkeep::convert
