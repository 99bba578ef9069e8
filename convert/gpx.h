#pragma once
// Conversions to and from GPX 1.1, without a screen: each takes the file
// names, runs to the end and says what it did. A failure leaves as
// FileError, with the old target as it was.
//
// To GPX: the points of a PLK file, a PCX5 track, a PCX5 waypoint file or
// the NMEA records that the NMEA-to-APRS converter takes, each optionally
// with the waypoints of a PCX5 waypoint file in front of a track. Times
// come where the source has a full date: two-digit years are 1990 to 2089;
// a GLL-only fix or a PCX5 point dated "00-JAN-00" has none, nor has a PLK
// time stamp of 0 (what a receiver sends for a point without a time).
// Positions beyond a pole (a damaged PLK record) are left out and counted.
//
// From GPX: the track points to a PLK file (a new-line flag at every
// <trkseg>), a PCX5 track (a track header at every <trkseg>) or NMEA $GPGLL
// lines as PLK to NMEA writes them; the waypoints, and with routes the route
// points too, to a PCX5 waypoint file, their names fitted to the receiver
// (receiver_names.h), each change told through notice. A time or an
// elevation that the target cannot hold is dropped and counted.

#include <functional>
#include <string>
#include <vector>

namespace plotkeep::convert {

struct GpxJob {
    std::string source;
    std::string target;
    // To GPX from a track: a PCX5 waypoint file whose waypoints come first;
    // empty for none.
    std::string waypoints;
    // From GPX to PCX5 waypoints: the route points as well.
    bool routes = false;
    // Called before every read of a source, so that a signal can end the job
    // in the middle of a long file.
    std::function<void()> betweenReads;
    // A name fitted for the receiver: "HOME-1 -> HOME1".
    std::function<void(const std::string&)> notice;
    // Called every few thousand points and at the end, with the points and
    // waypoints read so far.
    std::function<void(long long)> progress;
};

struct GpxSummary {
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
    // An NMEA source without a $GPRMC or $GPGLL record.
    bool noPositionSentence = false;
};

// What a summary has to tell beside the points written, one line each:
// "3 points left out: position out of range". Empty when all went in.
std::vector<std::string> summaryLines(const GpxSummary& summary);

GpxSummary convertPlkToGpx(const GpxJob& job);
GpxSummary convertPcx5TrackToGpx(const GpxJob& job);
GpxSummary convertPcx5WaypointsToGpx(const GpxJob& job);
GpxSummary convertNmeaToGpx(const GpxJob& job);

GpxSummary convertGpxToPlk(const GpxJob& job);
GpxSummary convertGpxToPcx5Track(const GpxJob& job);
GpxSummary convertGpxToPcx5Waypoints(const GpxJob& job);
GpxSummary convertGpxToNmea(const GpxJob& job);

}  // namespace plotkeep::convert
