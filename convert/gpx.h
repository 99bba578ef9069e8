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
// <trkseg>), a PCX5 track (a track header at every <trkseg>) or NMEA (a
// $GPRMC sentence with the point's date, then its $GPGLL as PLK to NMEA
// writes it; time and date empty for a point without a time); the waypoints, and with routes the
// route points too, to a PCX5 waypoint file, their names fitted to the receiver (receiver_names.h),
// each change told through notice. A time or an elevation that the target cannot hold is dropped
// and counted.

#include "convert/jobs.h"
#include "convert/report.h"

namespace plotkeep::convert {

// Each reads its source through report.beforeRead, so that a signal can end
// it in the middle of a long file and the reads show how far it has come,
// tells report.dot the points read every few thousand and at the end, and
// each name fitted through report.notice. The result counts what was
// written and left out; an NMEA source without a $GPRMC or $GPGLL record
// ends noPositionSentence.
ConversionResult convertPlkToGpx(const ConversionFiles& files, ConversionReport& report);
ConversionResult convertPcx5TrackToGpx(const ConversionFiles& files, ConversionReport& report);
ConversionResult convertPcx5WaypointsToGpx(const ConversionFiles& files, ConversionReport& report);
ConversionResult convertNmeaToGpx(const ConversionFiles& files, ConversionReport& report);

ConversionResult convertGpxToPlk(const ConversionFiles& files, ConversionReport& report);
ConversionResult convertGpxToPcx5Track(const ConversionFiles& files, ConversionReport& report);
ConversionResult convertGpxToPcx5Waypoints(const ConversionFiles& files, ConversionReport& report);
ConversionResult convertGpxToNmea(const ConversionFiles& files, ConversionReport& report);

}  // namespace plotkeep::convert
