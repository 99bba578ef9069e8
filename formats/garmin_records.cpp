#include "formats/garmin_records.h"

#include <algorithm>
#include <cstring>

#include "formats/little_endian.h"

namespace plotkeep::formats::garmin {
namespace {

// The most bytes of a string, its NUL counted, where a layout names none.
constexpr std::size_t kStringBound = 51;
// The six strings that end D108-D110, with their bounds.
constexpr std::array<std::size_t, 6> kWaypointStringBounds{51, 51, 31, 25, 51, 51};

// Takes the fields of a layout one after another. A field past the data
// or a string without its NUL makes it bad; from then on it reads zeros,
// so a decoder reads top to bottom and asks whole() once at its end.
class FieldReader {
public:
    explicit FieldReader(Data data) : data_(data) {}

    std::uint8_t u8() { return take(1) ? data_[at_ - 1] : 0; }
    std::uint16_t u16() { return take(2) ? le::u16(data_, at_ - 2) : 0; }
    std::uint32_t u32() { return take(4) ? le::u32(data_, at_ - 4) : 0; }
    std::int32_t s32() { return static_cast<std::int32_t>(u32()); }
    float f32() { return take(4) ? le::f32(data_, at_ - 4) : 0.0f; }
    // A text of a fixed width, as sent.
    std::string text(std::size_t width) {
        if (!take(width)) return {};
        return std::string(reinterpret_cast<const char*>(data_.data()) + at_ - width, width);
    }
    template <std::size_t N>
    std::array<std::uint8_t, N> bytes() {
        std::array<std::uint8_t, N> out{};
        if (take(N))
            std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(at_ - N), N, out.begin());
        return out;
    }
    // A NUL-ended string of at most bound bytes with its NUL.
    std::string string(std::size_t bound = kStringBound) {
        if (bad_) return {};
        const std::size_t room = std::min(bound, data_.size() - at_);
        const auto* begin = data_.data() + at_;
        const auto* nul = static_cast<const std::uint8_t*>(std::memchr(begin, 0, room));
        if (room == 0 || nul == nullptr) {
            bad_ = true;
            return {};
        }
        std::string text(reinterpret_cast<const char*>(begin),
                         static_cast<std::size_t>(nul - begin));
        at_ += text.size() + 1;
        return text;
    }
    // Every byte taken, none missing.
    bool whole() const { return !bad_ && at_ == data_.size(); }

private:
    bool take(std::size_t width) {
        if (bad_ || data_.size() - at_ < width) {
            bad_ = true;
            return false;
        }
        at_ += width;
        return true;
    }

    Data data_;
    std::size_t at_ = 0;
    bool bad_ = false;
};

class FieldWriter {
public:
    void u8(std::uint8_t value) { out_.push_back(value); }
    void u16(std::uint16_t value) { le::append16(out_, value); }
    void u32(std::uint32_t value) { le::append32(out_, value); }
    void s32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
    void f32(float value) { le::appendFloat(out_, value); }
    void text(std::string_view text, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            out_.push_back(static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '));
    }
    template <std::size_t N>
    void bytes(const std::array<std::uint8_t, N>& bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    void string(std::string_view text, std::size_t bound = kStringBound) {
        text = text.substr(0, std::min(text.size(), bound - 1));
        text = text.substr(0, std::min(text.size(), text.find('\0')));
        out_.insert(out_.end(), text.begin(), text.end());
        out_.push_back(0);
    }
    Bytes take() { return std::move(out_); }

private:
    Bytes out_;
};

// The fields D100 to D104 and D107 begin with.
void readD100(FieldReader& in, Waypoint& w) {
    w.identifier = in.text(6);
    w.latitude = in.s32();
    w.longitude = in.s32();
    w.unused = in.u32();
    w.comment = in.text(40);
}
void writeD100(FieldWriter& out, const Waypoint& w) {
    out.text(w.identifier, 6);
    out.s32(w.latitude);
    out.s32(w.longitude);
    out.u32(w.unused);
    out.text(w.comment, 40);
}

// D108 to D110 from the class on: the fixed fields, then the six strings.
void readStrings(FieldReader& in, Waypoint& w) {
    w.identifier = in.string(kWaypointStringBounds[0]);
    w.comment = in.string(kWaypointStringBounds[1]);
    w.facility = in.string(kWaypointStringBounds[2]);
    w.city = in.string(kWaypointStringBounds[3]);
    w.address = in.string(kWaypointStringBounds[4]);
    w.crossRoad = in.string(kWaypointStringBounds[5]);
}
void writeStrings(FieldWriter& out, const Waypoint& w) {
    out.string(w.identifier, kWaypointStringBounds[0]);
    out.string(w.comment, kWaypointStringBounds[1]);
    out.string(w.facility, kWaypointStringBounds[2]);
    out.string(w.city, kWaypointStringBounds[3]);
    out.string(w.address, kWaypointStringBounds[4]);
    out.string(w.crossRoad, kWaypointStringBounds[5]);
}

// The D109 and D110 display byte: colour in bits 0-4, display in 5-6.
constexpr std::uint8_t kColourBits = 0x1F;

std::optional<Waypoint> readWaypoint(unsigned type, FieldReader& in) {
    Waypoint w;
    switch (type) {
        case 100:
            readD100(in, w);
            break;
        case 101:
            readD100(in, w);
            w.proximity = in.f32();
            w.symbol = in.u8();
            break;
        case 102:
            readD100(in, w);
            w.proximity = in.f32();
            w.symbol = in.u16();
            break;
        case 103:
            readD100(in, w);
            w.symbol = in.u8();
            w.display = in.u8();
            break;
        case 104:
            readD100(in, w);
            w.proximity = in.f32();
            w.symbol = in.u16();
            w.display = in.u8();
            break;
        case 105:
            w.latitude = in.s32();
            w.longitude = in.s32();
            w.symbol = in.u16();
            w.identifier = in.string();
            break;
        case 106: {
            w.wptClass = in.u8();
            auto sub = in.bytes<13>();
            std::copy(sub.begin(), sub.end(), w.subclass.begin());
            w.latitude = in.s32();
            w.longitude = in.s32();
            w.symbol = in.u16();
            w.identifier = in.string();
            w.link = in.string();
            break;
        }
        case 107:
            readD100(in, w);
            w.symbol = in.u8();
            w.display = in.u8();
            w.proximity = in.f32();
            w.colour = in.u8();
            break;
        case 108:
            w.wptClass = in.u8();
            w.colour = in.u8();
            w.display = in.u8();
            w.attributes = in.u8();
            w.symbol = in.u16();
            w.subclass = in.bytes<18>();
            w.latitude = in.s32();
            w.longitude = in.s32();
            w.altitude = in.f32();
            w.depth = in.f32();
            w.proximity = in.f32();
            w.state = in.text(2);
            w.country = in.text(2);
            readStrings(in, w);
            break;
        case 109:
        case 110: {
            in.u8();  // dtyp, 1
            w.wptClass = in.u8();
            const std::uint8_t colourAndDisplay = in.u8();
            w.colour = colourAndDisplay & kColourBits;
            w.display = (colourAndDisplay >> 5) & 3;
            w.attributes = in.u8();
            w.symbol = in.u16();
            w.subclass = in.bytes<18>();
            w.latitude = in.s32();
            w.longitude = in.s32();
            w.altitude = in.f32();
            w.depth = in.f32();
            w.proximity = in.f32();
            w.state = in.text(2);
            w.country = in.text(2);
            w.ete = in.u32();
            if (type == 110) {
                w.temperature = in.f32();
                w.time = in.u32();
                w.category = in.u16();
            }
            readStrings(in, w);
            break;
        }
        default:
            return std::nullopt;
    }
    if (!in.whole()) return std::nullopt;
    return w;
}

}  // namespace

std::optional<ProductData> decodeProductData(Data data) {
    if (data.size() < 4) return std::nullopt;
    ProductData product;
    product.productId = le::u16(data, 0);
    product.softwareVersion = le::s16(data, 2);
    const auto* begin = reinterpret_cast<const char*>(data.data()) + 4;
    const std::size_t room = data.size() - 4;
    product.description.assign(begin, strnlen(begin, room));
    return product;
}

Bytes encodeProductData(const ProductData& product) {
    FieldWriter out;
    out.u16(product.productId);
    out.u16(static_cast<std::uint16_t>(product.softwareVersion));
    out.string(product.description, 255 - 4);
    return out.take();
}

bool isWaypointType(unsigned type) { return type >= 100 && type <= 110; }
bool isRouteHeaderType(unsigned type) { return type >= 200 && type <= 202; }
bool isRouteLinkType(unsigned type) { return type == 210; }
bool isTrackPointType(unsigned type) {
    return type == 300 || type == 301 || type == 302 || type == 304;
}
bool isTrackHeaderType(unsigned type) { return type >= 310 && type <= 312; }
bool hasAltitude(unsigned type) { return type >= 108 && type <= 110; }

std::optional<std::size_t> fixedIdentifierLength(unsigned type) {
    if ((type >= 100 && type <= 104) || type == 107) return 6;
    return std::nullopt;
}

std::optional<Waypoint> decodeWaypoint(unsigned type, Data data) {
    FieldReader in(data);
    return readWaypoint(type, in);
}

Bytes encodeWaypoint(unsigned type, const Waypoint& w) {
    FieldWriter out;
    switch (type) {
        case 100:
            writeD100(out, w);
            break;
        case 101:
            writeD100(out, w);
            out.f32(w.proximity);
            out.u8(static_cast<std::uint8_t>(w.symbol));
            break;
        case 102:
            writeD100(out, w);
            out.f32(w.proximity);
            out.u16(w.symbol);
            break;
        case 103:
            writeD100(out, w);
            out.u8(static_cast<std::uint8_t>(w.symbol));
            out.u8(w.display);
            break;
        case 104:
            writeD100(out, w);
            out.f32(w.proximity);
            out.u16(w.symbol);
            out.u8(w.display);
            break;
        case 105:
            out.s32(w.latitude);
            out.s32(w.longitude);
            out.u16(w.symbol);
            out.string(w.identifier);
            break;
        case 106: {
            out.u8(w.wptClass);
            std::array<std::uint8_t, 13> sub{};
            std::copy_n(w.subclass.begin(), sub.size(), sub.begin());
            out.bytes(sub);
            out.s32(w.latitude);
            out.s32(w.longitude);
            out.u16(w.symbol);
            out.string(w.identifier);
            out.string(w.link);
            break;
        }
        case 107:
            writeD100(out, w);
            out.u8(static_cast<std::uint8_t>(w.symbol));
            out.u8(w.display);
            out.f32(w.proximity);
            out.u8(w.colour);
            break;
        case 108:
            out.u8(w.wptClass);
            out.u8(w.colour);
            out.u8(w.display);
            out.u8(w.attributes);
            out.u16(w.symbol);
            out.bytes(w.subclass);
            out.s32(w.latitude);
            out.s32(w.longitude);
            out.f32(w.altitude);
            out.f32(w.depth);
            out.f32(w.proximity);
            out.text(w.state, 2);
            out.text(w.country, 2);
            writeStrings(out, w);
            break;
        case 109:
        case 110:
            out.u8(1);
            out.u8(w.wptClass);
            out.u8(static_cast<std::uint8_t>((w.colour & kColourBits) | (w.display & 3) << 5));
            out.u8(w.attributes);
            out.u16(w.symbol);
            out.bytes(w.subclass);
            out.s32(w.latitude);
            out.s32(w.longitude);
            out.f32(w.altitude);
            out.f32(w.depth);
            out.f32(w.proximity);
            out.text(w.state, 2);
            out.text(w.country, 2);
            out.u32(w.ete);
            if (type == 110) {
                out.f32(w.temperature);
                out.u32(w.time);
                out.u16(w.category);
            }
            writeStrings(out, w);
            break;
        default:
            return {};
    }
    return out.take();
}

std::optional<RouteHeader> decodeRouteHeader(unsigned type, Data data) {
    FieldReader in(data);
    RouteHeader header;
    switch (type) {
        case 200:
            header.number = in.u8();
            break;
        case 201:
            header.number = in.u8();
            header.comment = in.text(20);
            break;
        case 202:
            header.identifier = in.string();
            break;
        default:
            return std::nullopt;
    }
    if (!in.whole()) return std::nullopt;
    return header;
}

Bytes encodeRouteHeader(unsigned type, const RouteHeader& header) {
    FieldWriter out;
    switch (type) {
        case 200:
            out.u8(header.number);
            break;
        case 201:
            out.u8(header.number);
            out.text(header.comment, 20);
            break;
        case 202:
            out.string(header.identifier);
            break;
        default:
            return {};
    }
    return out.take();
}

std::optional<RouteLink> decodeRouteLink(unsigned type, Data data) {
    if (type != 210) return std::nullopt;
    FieldReader in(data);
    RouteLink link;
    link.linkClass = in.u16();
    link.subclass = in.bytes<18>();
    link.identifier = in.string();
    if (!in.whole()) return std::nullopt;
    return link;
}

Bytes encodeRouteLink(unsigned type, const RouteLink& link) {
    if (type != 210) return {};
    FieldWriter out;
    out.u16(link.linkClass);
    out.bytes(link.subclass);
    out.string(link.identifier);
    return out.take();
}

std::optional<TrackPoint> decodeTrackPoint(unsigned type, Data data) {
    if (!isTrackPointType(type)) return std::nullopt;
    FieldReader in(data);
    TrackPoint p;
    p.latitude = in.s32();
    p.longitude = in.s32();
    p.time = in.u32();
    if (type == 304) {
        p.altitude = in.f32();
        p.distance = in.f32();
        p.heartRate = in.u8();
        p.cadence = in.u8();
        p.sensor = in.u8();
    } else {
        if (type >= 301) {
            p.altitude = in.f32();
            p.depth = in.f32();
        }
        if (type == 302) p.temperature = in.f32();
        p.newTrack = in.u8();
    }
    if (!in.whole()) return std::nullopt;
    return p;
}

Bytes encodeTrackPoint(unsigned type, const TrackPoint& p) {
    if (!isTrackPointType(type)) return {};
    FieldWriter out;
    out.s32(p.latitude);
    out.s32(p.longitude);
    out.u32(p.time);
    if (type == 304) {
        out.f32(p.altitude);
        out.f32(p.distance);
        out.u8(p.heartRate);
        out.u8(p.cadence);
        out.u8(p.sensor);
        return out.take();
    }
    if (type >= 301) {
        out.f32(p.altitude);
        out.f32(p.depth);
    }
    if (type == 302) out.f32(p.temperature);
    out.u8(p.newTrack);
    return out.take();
}

std::optional<TrackHeader> decodeTrackHeader(unsigned type, Data data) {
    FieldReader in(data);
    TrackHeader header;
    switch (type) {
        case 310:
        case 312:
            header.display = in.u8() != 0;
            header.colour = in.u8();
            header.identifier = in.string();
            break;
        case 311:
            header.index = in.u16();
            break;
        default:
            return std::nullopt;
    }
    if (!in.whole()) return std::nullopt;
    return header;
}

Bytes encodeTrackHeader(unsigned type, const TrackHeader& header) {
    FieldWriter out;
    switch (type) {
        case 310:
        case 312:
            out.u8(header.display ? 1 : 0);
            out.u8(header.colour);
            out.string(header.identifier);
            break;
        case 311:
            out.u16(header.index);
            break;
        default:
            return {};
    }
    return out.take();
}

}  // namespace plotkeep::formats::garmin
