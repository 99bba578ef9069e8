// The Garmin data types: each field at its offset, every type back from
// its own bytes, and data that does not fit its layout refused.

#include "formats/garmin_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/little_endian.h"

namespace plotkeep::formats::garmin {
namespace {

TEST(LittleEndian, ReadsAndWritesEveryWidth) {
    std::vector<std::uint8_t> bytes{0x01, 0x02, 0x03, 0x84, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(le::u16(bytes, 0), 0x0201);
    // The top byte 84h has its high bit set, so the signed readers must give a negative number:
    // 8403h is -31741.
    EXPECT_EQ(le::s16(bytes, 2), static_cast<std::int16_t>(0x8403));
    EXPECT_EQ(le::u24(bytes, 0), 0x030201u);
    EXPECT_EQ(le::u32(bytes, 0), 0x84030201u);
    EXPECT_EQ(le::s32(bytes, 0), static_cast<std::int32_t>(0x84030201u));
    EXPECT_EQ(le::f32(bytes, 4), 1.0f);
    std::vector<std::uint8_t> out(8);
    le::put16(out, 0, 0x0201);
    le::put32(out, 2, 0x00840302u);
    // This overwrites the upper two bytes of the put32 before it (84h, 00h), which is why out
    // holds 02h, 03h and then the float.
    le::putFloat(out, 4, 1.0f);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x01, 0x02, 0x02, 0x03, 0x00, 0x00, 0x80, 0x3F}));
    // The buffer ends at offset 7: four bytes from 5 would need offset 8, and a read at 8 starts
    // past the end. The offset alone being inside is not enough.
    EXPECT_THROW(le::u32(bytes, 5), std::out_of_range);
    EXPECT_THROW(le::u16(bytes, 8), std::out_of_range);
    EXPECT_THROW(le::put32(out, 6, 0), std::out_of_range);
}

TEST(GarminRecords, D100AndD300HoldTheirFieldsWhereTheOldReceiversPutThem) {
    Waypoint w;
    w.identifier = "HOME  ";
    w.latitude = 0x10203040;
    w.longitude = -2;
    w.unused = 0x01020304;
    w.comment = std::string(40, 'C');
    Bytes data = encodeWaypoint(100, w);
    // 6 bytes of identifier, three 4-byte numbers and 40 of comment make 58.
    ASSERT_EQ(data.size(), 58u);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 6), "HOME  ");
    EXPECT_EQ((Bytes{data.begin() + 6, data.begin() + 18}),
              (Bytes{0x40, 0x30, 0x20, 0x10, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}));
    // Compared whole, so the identifier must keep its two padding blanks, and the fields D100 has
    // no place for must come back at their defaults.
    EXPECT_EQ(decodeWaypoint(100, data), w);

    TrackPoint p;
    p.latitude = 1;
    p.longitude = 2;
    p.time = 0x01020304;
    p.newTrack = 1;
    EXPECT_EQ(encodeTrackPoint(300, p), (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 4, 3, 2, 1, 1}));
}

// The D110 fields: temperature, time and category after the ete, then the
// strings at 62.
TEST(GarminRecords, D110FieldsStandAtTheirOffsets) {
    Waypoint w;
    w.identifier = "Gipfelkreuz";
    w.comment = "summit";
    w.latitude = 0x11223344;
    w.longitude = 0x55667788;
    w.altitude = 2962.5f;
    w.temperature = -4.0f;
    w.time = 0x0A0B0C0D;
    w.category = 0x0102;
    w.colour = 5;
    w.display = 2;
    w.symbol = 0x2233;
    w.state = "  ";
    w.country = "  ";
    Bytes data = encodeWaypoint(110, w);
    EXPECT_EQ(data[0], 1);  // dtyp
    // Colour sits in the low five bits and display above them: 5 | 2 << 5 is 45h.
    EXPECT_EQ(data[2], 5 | 2 << 5);
    EXPECT_EQ(le::u16(data, 4), 0x2233);
    EXPECT_EQ(le::s32(data, 24), 0x11223344);
    EXPECT_EQ(le::f32(data, 32), 2962.5f);
    EXPECT_EQ(le::f32(data, 52), -4.0f);
    EXPECT_EQ(le::u32(data, 56), 0x0A0B0C0Du);
    EXPECT_EQ(le::u16(data, 60), 0x0102);
    EXPECT_EQ(std::string(data.begin() + 62, data.begin() + 73), "Gipfelkreuz");
    // After the 62 fixed bytes come "Gipfelkreuz" and "summit" with their NULs, 12 and 7 bytes,
    // and four empty strings of one NUL each: 85 in all.
    EXPECT_EQ(data.size(), 62u + 12 + 7 + 4);
    EXPECT_EQ(decodeWaypoint(110, data), w);
}

// Every type comes back from its own bytes, and one byte more or less is
// refused.
TEST(GarminRecords, EveryTypeRoundTripsAndRefusesAnotherSize) {
    Waypoint w;
    // Six characters fill D100's fixed identifier exactly, so no padding comes back and one
    // comparison serves the fixed and the NUL-ended types alike.
    w.identifier = "ABCDEF";
    w.comment = std::string(40, 'x');
    w.latitude = -123456789;
    w.longitude = 987654321;
    w.proximity = 25.0f;
    w.symbol = 18;
    w.display = 1;
    w.colour = 3;
    w.state = "  ";
    w.country = "  ";
    for (unsigned type : {100u, 101u, 102u, 103u, 104u, 105u, 106u, 107u, 108u, 109u, 110u}) {
        SCOPED_TRACE(type);
        Waypoint expected;
        std::optional<Waypoint> back = decodeWaypoint(type, encodeWaypoint(type, w));
        // Must stop the test here: the lines below dereference back, which is undefined when it is
        // empty.
        ASSERT_TRUE(back);
        Bytes data = encodeWaypoint(type, *back);
        EXPECT_EQ(encodeWaypoint(type, *back), data);
        EXPECT_EQ(back->latitude, w.latitude);
        EXPECT_EQ(back->identifier, w.identifier);
        // In a fixed layout this makes the size wrong; in D108 to D110 it takes the NUL of the
        // last string.
        Bytes shorter(data.begin(), data.end() - 1);
        EXPECT_FALSE(decodeWaypoint(type, shorter));
        Bytes longer = data;
        longer.push_back(0);
        EXPECT_FALSE(decodeWaypoint(type, longer));
    }
    TrackPoint p;
    p.latitude = 7;
    p.altitude = 100.5f;
    p.newTrack = 1;
    for (unsigned type : {300u, 301u, 302u, 304u}) {
        SCOPED_TRACE(type);
        Bytes data = encodeTrackPoint(type, p);
        // The sizes are written out because an encoder and a decoder that shared a wrong layout
        // would still agree with each other. D300, for one, is 4 + 4 + 4 + 1.
        EXPECT_EQ(data.size(), type == 300 ? 13u : type == 301 ? 21u : type == 302 ? 25u : 23u);
        ASSERT_TRUE(decodeTrackPoint(type, data));
        EXPECT_EQ(decodeTrackPoint(type, data)->latitude, 7);
        EXPECT_FALSE(decodeTrackPoint(type, Bytes(data.begin(), data.end() - 1)));
        data.push_back(0);
        EXPECT_FALSE(decodeTrackPoint(type, data));
    }
    RouteHeader r{3, std::string(20, 'r'), "TO THE HUT"};
    for (unsigned type : {200u, 201u, 202u}) {
        Bytes data = encodeRouteHeader(type, r);
        ASSERT_TRUE(decodeRouteHeader(type, data));
        // Bytes are compared and not the structs, so a field that the type has no place for cannot
        // fail the test.
        EXPECT_EQ(encodeRouteHeader(type, *decodeRouteHeader(type, data)), data);
        data.push_back(0);
        EXPECT_FALSE(decodeRouteHeader(type, data));
    }
    RouteLink link{3, {}, "LINK"};
    EXPECT_EQ(decodeRouteLink(210, encodeRouteLink(210, link)), link);
    TrackHeader h{"ACTIVE LOG", true, 4, 0};
    for (unsigned type : {310u, 311u, 312u}) {
        Bytes data = encodeTrackHeader(type, h);
        ASSERT_TRUE(decodeTrackHeader(type, data));
        EXPECT_EQ(encodeTrackHeader(type, *decodeTrackHeader(type, data)), data);
    }
    // An unknown type gives no value even for bytes that are a good D100, and encoding it gives no
    // bytes instead of throwing.
    EXPECT_FALSE(decodeWaypoint(111, encodeWaypoint(100, w)));
    EXPECT_TRUE(encodeWaypoint(111, w).empty());
}

// A string that runs to the end of the packet without its NUL, or past its
// bound, is refused: nothing is read past the data.
TEST(GarminRecords, StringsWithoutTheirNulOrBeyondTheirBoundAreRefused) {
    Waypoint w;
    w.identifier = "NAME";
    Bytes data = encodeWaypoint(108, w);
    data.back() = 'X';  // the crossroad's NUL
    EXPECT_FALSE(decodeWaypoint(108, data));
    // Two fixed bytes, then a name without its NUL; the next line has no name at all, not even an
    // empty one.
    EXPECT_FALSE(decodeTrackHeader(310, Bytes{1, 0, 'A', 'B'}));
    EXPECT_FALSE(decodeTrackHeader(310, Bytes{1, 0}));
    EXPECT_FALSE(decodeRouteHeader(202, Bytes{}));
    // The facility holds at most 31 bytes with its NUL.
    Bytes facility = encodeWaypoint(108, Waypoint{});
    // The 48 fixed bytes, then a NUL each for an empty identifier and comment, so the facility
    // starts at offset 50. The four zeros at the end are its own NUL and three more empty strings.
    Bytes head(facility.begin(), facility.begin() + 48);
    head.push_back(0);
    head.push_back(0);
    head.insert(head.end(), 31, 'F');
    head.insert(head.end(), 4, 0);
    EXPECT_FALSE(decodeWaypoint(108, head));
    // Takes one F away: 30 and the NUL make 31, just within the bound, where 31 and the NUL were
    // one too many.
    head.erase(head.begin() + 50);
    EXPECT_TRUE(decodeWaypoint(108, head));
    EXPECT_EQ(decodeWaypoint(108, head)->facility, std::string(30, 'F'));
    // Encoding cuts a string to its bound.
    Waypoint long_;
    long_.identifier = std::string(80, 'L');
    EXPECT_EQ(decodeWaypoint(109, encodeWaypoint(109, long_))->identifier, std::string(50, 'L'));
}

TEST(GarminRecords, UnknownValuesAndTimes) {
    // Unknown is a range and not one value: 1.0e24 counts too, so a marker that is off in its last
    // digits is still caught.
    EXPECT_FALSE(isKnown(kUnknown));
    EXPECT_FALSE(isKnown(9.9999996e24f));
    EXPECT_FALSE(isKnown(1.0e24f));
    EXPECT_TRUE(isKnown(0.0f));
    EXPECT_TRUE(isKnown(-430.0f));
    EXPECT_FALSE(isTime(0));
    EXPECT_FALSE(isTime(0x7FFFFFFF));
    EXPECT_FALSE(isTime(0xFFFFFFFF));
    EXPECT_TRUE(isTime(1));
}

TEST(GarminRecords, ProductData) {
    // Low byte first: B1h 00h is 177 and 2Eh 01h is 302. The description stops at its first NUL,
    // so the 'x' behind it is passed over.
    Bytes data{0xB1, 0x00, 0x2E, 0x01, 'G', 'P', 'S', 'M', 'A', 'P', ' ', '7', '6', 0, 'x', 0};
    std::optional<ProductData> product = decodeProductData(data);
    ASSERT_TRUE(product);
    EXPECT_EQ(product->productId, 177);
    EXPECT_EQ(product->softwareVersion, 302);
    EXPECT_EQ(product->description, "GPSMAP 76");
    // Unlike the strings of a waypoint, a description without its NUL is taken up to the end of
    // the data. Fewer than the four bytes of the two numbers are refused.
    EXPECT_EQ(decodeProductData(Bytes{1, 0, 2, 0, 'A', 'B'})->description, "AB");
    EXPECT_FALSE(decodeProductData(Bytes{1, 0, 2}));
}

}  // namespace
}  // namespace plotkeep::formats::garmin
