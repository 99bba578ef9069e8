/*
 * Keeps a table of receiver models and makes up the data one of them would hold, so that awkward
 * bytes, missing values and full-size packets turn up at set positions. findModel looks a model up
 * by name, typesOf turns its product number or protocol list into record types, and
 * fillWithModelData builds waypoints, then routes out of copies of them, then the track. A Filler
 * draws the random parts from one seeded generator, so the same model, options and seed give the
 * same data, and an added or moved draw changes what is drawn after it.
 */
#include "sim/models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace plotkeep::sim {
namespace {

// Splits at single spaces: "A100 D108" gives A with 100 and D with 108. Two spaces in a row would
// make an empty word, which has no word[0], and a tag without digits makes stoul throw.
std::vector<Protocol> parse(std::string_view text) {
    std::vector<Protocol> protocols;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(at, end - at);
        Protocol p;
        p.tag = word[0];
        p.number = static_cast<std::uint16_t>(std::stoul(std::string(word.substr(1))));
        protocols.push_back(p);
        at = end + 1;
    }
    return protocols;
}

std::vector<Model> makeModels() {
    std::vector<Model> all;
    auto add = [&](Model m) { all.push_back(std::move(m)); };
    add({"gps45", 41, 230, "GPS 45", {}, 6, false, 0, true});
    add({"gps75", 13, 230, "GPS 75", {}, 6, false, 0, true});
    // No protocol array: the product table gives the types.
    add({"gps12", 77, 460, "GPS 12 Software Version 4.60", {}, 6, false, 500, false});
    // Shares product number 77 with gps12; its software version below 301 is what makes typesOf
    // choose D100.
    add({"gps12-old", 77, 250, "GPS 12 Software Version 2.50", {}, 6, false, 500, false});
    add({"gps2plus", 73, 206, "GPS II PLUS Software Version 2.06", {}, 6, false, 500, false});
    add({"gps3", 72, 205, "GPS III Software Version 2.05", {}, 6, false, 500, false});
    // With a protocol array. The eTrex Venture HC's has a proximity
    // protocol after its track entries and a tag of an unknown kind.
    add({"etrex", 130, 315, "eTrex Software Version 3.15",
         parse("P000 L001 A010 A100 D108 A201 D202 D108 D210 A301 D310 D301 A500 D501 A600 D600 "
               "A700 D700 A800 D800"),
         6, false, 500, false});
    add({"etrex-venture-hc", 695, 260, "eTrex Venture HC Software Version 2.60",
         parse("P000 L001 A010 A100 D110 A201 D202 D110 D210 A302 D312 D302 A400 D110 A500 D501 "
               "A600 D600 A700 D700 A800 D800 A900 A902 A903 A907 D907 D908 D909 D910 T001 "
               "A1006 D1009"),
         14, true, 1000, false});
    add({"gpsmap76", 177, 360, "GPSMAP 76 Software Version 3.60",
         parse("P000 L001 A010 A100 D109 A201 D202 D109 D210 A301 D310 D301 A400 D109 A500 D501 "
               "A600 D600 A700 D700 A800 D800 A900 A902 A903"),
         10, false, 1000, false});
    add({"gpsv", 155, 270, "GPS V Software Version 2.70",
         parse("P000 L001 A010 A100 D108 A201 D202 D108 D210 A301 D310 D301 A400 D108 A500 D501 "
               "A600 D600 A700 D700 A800 D800 A900 A902 A903"),
         20, false, 1000, false});
    // Without an A tag for waypoints, routes or tracks, typesOf sets none of their types and
    // fillWithModelData leaves those lists empty.
    add({"realtime", 1260, 300, "GPS Sensor Software Version 3.00",
         parse("P000 L001 A010 A500 D501 A600 D600 A700 D700 A800 D800"), 10, false, 0, false});
    return all;
}

}  // namespace

// Built at the first call and not changed afterwards, so the pointers findModel gives out stay
// valid while the receiver's options hold one.
const std::vector<Model>& models() {
    static const std::vector<Model> all = makeModels();
    return all;
}

const Model* findModel(std::string_view name) {
    for (const Model& m : models())
        if (m.name == name) return &m;
    return nullptr;
}

// software is the version to act as, which --software may set apart from model.software. It counts
// only for product 77 without a protocol list.
DataTypes typesOf(const Model& model, std::uint16_t software) {
    DataTypes t;
    if (model.protocols.empty()) {
        // The product table: products 13, 41, 72, 73 and 77, this last
        // with D100 below software 3.01 and D103 from it.
        std::uint16_t id = model.productId;
        t.waypoint = id == 72 ? 104 : id == 73 ? 103 : id == 77 && software >= 301 ? 103 : 100;
        t.route = 200;
        t.routeHeader = id == 13 ? 200 : 201;
        t.track = 300;
        t.trackPoint = 300;
        return t;
    }
    // Each D tag belongs to the A tag before it, in order.
    std::uint16_t application = 0;
    // The place of a D tag after its A tag, which tells a header type from a point or link type.
    int nth = 0;
    for (const Protocol& p : model.protocols) {
        if (p.tag == 'A') {
            application = p.number;
            nth = 0;
            continue;
        }
        // Tags such as L001 or T001 neither end the current application nor count among its types.
        if (p.tag != 'D') continue;
        int index = nth++;
        switch (application) {
            case 100:
                if (index == 0) t.waypoint = p.number;
                break;
            case 200:
            case 201:
                // A201 D202 D108 D210 gives header 202 at index 0 and link 210 at index 2. Index
                // 1, the type of the route's waypoints, is passed over.
                t.route = application;
                if (index == 0) t.routeHeader = p.number;
                if (index == 2 && application == 201) t.routeLink = p.number;
                break;
            case 300:
                t.track = 300;
                if (index == 0) t.trackPoint = p.number;
                break;
            case 301:
            case 302:
                t.track = application;
                if (index == 0) t.trackHeader = p.number;
                if (index == 1) t.trackPoint = p.number;
                break;
            // A400 lands here, so the D110 after it does not touch the waypoint type taken from
            // A100.
            default:
                break;
        }
    }
    return t;
}

namespace {

// The time of waypoint 0 and track point 0. Later waypoints add an hour each, track points 30
// seconds.
constexpr std::uint32_t kStart = 157852800u + 1251u * 86400u + 12u * 3600u;

// The byte that brings id, size, data and checksum together to 0 modulo 256.
std::uint8_t checksumOf(std::uint8_t id, const std::vector<std::uint8_t>& data) {
    unsigned sum = id + static_cast<unsigned>(data.size());
    for (std::uint8_t b : data) sum += b;
    return static_cast<std::uint8_t>(-sum);
}

// Holds a reference to the model, which must outlive it. Many values depend on the index i rather
// than on chance, so each special case comes up at a fixed interval.
class Filler {
public:
    Filler(const Model& model, unsigned seed)
        : model_(model), types_(typesOf(model, model.software)), random_(seed) {}

    // n must not be 0.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }

    // A name of exactly length characters the model takes, unique by the
    // number it ends in.
    std::string name(std::size_t length, unsigned number) {
        static const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        // Windows-1252 letters: äöüßéèÄÖÜçñ
        static const std::string mixed =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
            "\xE4\xF6\xFC\xDF\xE9\xE8\xC4\xD6\xDC\xE7\xF1";
        const std::string& letters = model_.mixedCase ? mixed : upper;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03u", number % 1000);
        std::string text;
        // Leaves room for the three digits: length 6 and number 1 give three letters and "001".
        while (text.size() + 3 < length)
            text += letters[below(static_cast<std::uint32_t>(letters.size()))];
        return (text + digits).substr(0, length);
    }

    // length must be at least 1, as front and back need a character to replace.
    std::string upperText(std::size_t length) {
        static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -";
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text += chars[below(static_cast<std::uint32_t>(chars.size()))];
        // Ends that are not blank, which hosts would take for padding.
        text.front() = 'C';
        text.back() = 'Z';
        return text;
    }

    // Of every six values one is unknown and one is 0; the rest run from -2000 to 20499.75 in
    // quarters.
    float altitude(unsigned i) {
        if (i % 6 == 5) return kUnknownFloat;
        if (i % 6 == 2) return 0.0f;  // a real value
        return static_cast<float>(static_cast<int>(below(90000)) - 8000) / 4.0f;
    }

    // A value whose bytes hold DLEs now and then.
    std::int32_t stuffed(std::int32_t value, unsigned i) {
        // Sets the two low bytes to 0x10 each, which the framing has to double. In semicircles
        // this moves a position by less than 0.006 degrees.
        if (i % 3 != 0) return value;
        return static_cast<std::int32_t>((static_cast<std::uint32_t>(value) & 0xFFFF0000u) |
                                         0x1010u);
    }

    Waypoint waypoint(unsigned i) {
        Waypoint w;
        // Types up to 104 have fields of fixed width, 6 characters for the name and 40 for the
        // comment; the later ones carry strings that end in a zero byte.
        bool fixed = types_.waypoint <= 104;
        std::size_t length = fixed ? 6 : model_.identifierLength;
        w.identifier = name(length, i + 1);
        w.comment = upperText(fixed ? 40 : 50);
        if (fixed) {
            w.identifier.resize(6, ' ');
        }
        double step = static_cast<double>(i);
        w.latitude = stuffed(semicirclesOf(47.9 + 0.0137 * step), i);
        // With i + 1 the stuffed longitudes fall on other waypoints than the stuffed latitudes:
        // latitude at 0, 3, 6, longitude at 2, 5, 8.
        w.longitude = stuffed(semicirclesOf(16.1 - 0.0219 * step), i + 1);
        w.unused = 0;
        static const std::uint16_t symbols[] = {18, 6, 10, 150, 161, 178, 8, 0x10};
        w.symbol = types_.waypoint == 103 ? static_cast<std::uint16_t>(i % 16) : symbols[i % 8];
        w.display = static_cast<std::uint8_t>(i % 3);
        w.colour = types_.waypoint == 108 ? 0xFF : static_cast<std::uint8_t>(i % 16);
        w.altitude = altitude(i);
        w.depth = i % 4 == 1 ? static_cast<float>(below(400)) / 2.0f : kUnknownFloat;
        w.proximity = i % 5 == 3 ? static_cast<float>(below(1000)) : kUnknownFloat;
        w.temperature = i % 3 == 0 ? static_cast<float>(below(80)) / 2.0f - 10.0f : kUnknownFloat;
        w.time = i % 4 == 3 ? kNoTime : kStart + 3600u * i;
        w.category = static_cast<std::uint16_t>(i % 3 == 0 ? 0 : 1u << (i % 16));
        if (!fixed) {
            w.state = "NY";
            w.country = "US";
            // Each string as long as its type allows, as far as a packet
            // of 255 bytes holds them: the last two share what is left.
            std::size_t fixedPart = types_.waypoint == 108 ? 48 : types_.waypoint == 109 ? 52 : 62;
            w.facility = upperText(30);
            w.city = upperText(24);
            // 51, 31 and 25 are the comment, facility and city with their end bytes. For D110 with
            // a 14-character name, left is 255 - 62 - 15 - 107 = 71. The arithmetic is unsigned,
            // so a much longer identifier would wrap it.
            std::size_t left = 255 - fixedPart - (w.identifier.size() + 1) - 51 - 31 - 25;
            // The 2 stands for the end bytes of both strings. With left 71 and i odd, the address
            // gets 71 - 2 - 23 = 46 characters and the cross road 23, which fills the packet to
            // 255 bytes.
            std::size_t address = std::min<std::size_t>(50, left - 2 - (i % 2 == 0 ? 1 : left / 3));
            w.address = upperText(address);
            w.crossRoad = upperText(std::min<std::size_t>(50, left - 2 - address));
        }
        return w;
    }

    const Model& model_;
    DataTypes types_;
    std::mt19937 random_;
};

}  // namespace

void fillWithModelData(ReceiverOptions& options, const Model& model, std::size_t trackPoints,
                       std::size_t waypointCount, unsigned seed) {
    Filler f(model, seed);
    // A version given in the options wins over the model's own, so it must be set before this
    // call. The Filler was built with the model's version and gets the same types here, or its
    // waypoints would follow another record type.
    DataTypes types = typesOf(model, options.software.value_or(model.software));
    f.types_ = types;
    options.waypoints.clear();
    options.routes.clear();
    options.track.clear();
    options.trackHeaders.clear();
    if (types.waypoint != 0)
        for (unsigned i = 0; i < waypointCount; ++i) options.waypoints.push_back(f.waypoint(i));
    // Routes pick from the waypoints by a modulo of their number, so there must be at least one.
    if (types.route != 0 && !options.waypoints.empty()) {
        for (unsigned r = 0; r < 3; ++r) {
            Route route;
            route.number = static_cast<std::uint8_t>(r + 1);
            if (types.routeHeader == 202) {
                route.comment =
                    r == 0 ? "ROUTE " + f.name(9, r) : f.name(model.identifierLength, r);
            } else {
                route.comment = f.upperText(20);
            }
            std::size_t count = 3 + r * 2;
            for (std::size_t k = 0; k < count; ++k) {
                // With 20 waypoints the second route takes numbers 5, 8, 11, 14 and 17. With few
                // waypoints the same one comes up repeatedly.
                Waypoint point = options.waypoints[(r * 5 + k * 3) % options.waypoints.size()];
                route.points.push_back(point);
            }
            // One link between each two neighbouring points, so one fewer than points.
            if (types.route == 201)
                for (std::size_t k = 0; k + 1 < count; ++k) {
                    RouteLink link;
                    link.linkClass = k % 2 == 0 ? 3 : 0;
                    // Built by length because a zero byte would end a plain literal: 18 bytes in
                    // all.
                    link.subclass = std::string(6, '\0') + std::string(12, '\xFF');
                    link.identifier = k == 0 ? "" : f.upperText(8);
                    route.links.push_back(link);
                }
            options.routes.push_back(std::move(route));
        }
    }
    if (types.track == 0) return;
    // Several tracks where the model has headers; new-track flags inside.
    std::size_t tracks = types.trackHeader != 0 ? std::min<std::size_t>(4, trackPoints) : 0;
    for (std::size_t t = 0; t < tracks; ++t) {
        TrackHeader header;
        // Multiplies before dividing to spread the starts evenly: 250 points in 4 tracks start at
        // 0, 62, 125 and 187.
        header.first = trackPoints * t / tracks;
        // A name of 13 characters makes the header 16 bytes long: a DLE as
        // the size of the packet.
        header.name = t == 0   ? "ACTIVE LOG"
                      : t == 1 ? f.name(13, 2)
                               : f.name(model.mixedCase ? 14 : 10, unsigned(t));
        header.display = static_cast<std::uint8_t>(t % 2);
        header.colour = t == 3 ? 0x10 : 0xFF;
        options.trackHeaders.push_back(header);
    }
    // Goes into the checksum below, so it must be the id that track points are sent under.
    std::uint8_t pointId = 34;
    for (std::size_t i = 0; i < trackPoints; ++i) {
        double step = static_cast<double>(i);
        TrackPoint p;
        p.latitude = f.stuffed(semicirclesOf(47.5 + 0.00029 * step + 0.0001 * std::sin(step / 5)),
                               unsigned(i));
        // Not passed through stuffed, since the low byte is needed for the checksum further down.
        p.longitude = semicirclesOf(15.9 + 0.00041 * step);
        p.time = i % 50 == 49 ? kNoTime : kStart + 30u * unsigned(i);
        bool startsTrack = std::any_of(options.trackHeaders.begin(), options.trackHeaders.end(),
                                       [&](const TrackHeader& h) { return h.first == i; });
        p.newTrack = static_cast<std::uint8_t>(i == 0 || startsTrack || i % 37 == 20);
        if (types.trackPoint != 300) {
            p.altitude = f.altitude(unsigned(i));
            p.depth = i % 9 == 4 ? 12.5f : kUnknownFloat;
        }
        if (types.trackPoint == 302) p.temperature = i % 2 == 0 ? 21.5f : kUnknownFloat;
        if (i % 7 == 3) {
            // The low byte of the longitude chosen for a checksum of DLE.
            std::vector<std::uint8_t> data;
            // Low byte first. The fields must be added in the order and number in which the record
            // is sent, or the checksum worked out here is not the one on the line.
            auto put32 = [&](std::uint32_t v) {
                for (int k = 0; k < 4; ++k) data.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
            };
            put32(static_cast<std::uint32_t>(p.latitude));
            put32(static_cast<std::uint32_t>(p.longitude) & 0xFFFFFF00u);
            put32(p.time);
            auto putFloat = [&](float v) {
                std::uint32_t bits;
                std::memcpy(&bits, &v, 4);
                put32(bits);
            };
            if (types.trackPoint != 300) {
                putFloat(p.altitude);
                putFloat(p.depth);
            }
            if (types.trackPoint == 302) putFloat(p.temperature);
            data.push_back(p.newTrack);
            // The low byte was counted as 0, and each unit added to it lowers the checksum by one.
            // A checksum of 0x35 gives low 0x25, and 0x35 - 0x25 = 0x10; below 0x10 the
            // subtraction wraps and still works.
            std::uint8_t low = static_cast<std::uint8_t>(checksumOf(pointId, data) - 0x10);
            p.longitude = static_cast<std::int32_t>(
                (static_cast<std::uint32_t>(p.longitude) & 0xFFFFFF00u) | low);
        }
        options.track.push_back(p);
    }
}

}  // namespace plotkeep::sim
