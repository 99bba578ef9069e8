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

// The layouts below are written once, as templates over the direction:
// a field call of FieldReader fills the field it is given, the same call
// of FieldWriter appends it. A layout is then read and written by one text,
// so the two cannot drift apart.

// Takes the fields of a layout one after another. A field past the data
// or a string without its NUL makes it bad; from then on it reads zeros,
// so a layout reads top to bottom and whole() is asked once at its end.
class FieldReader {
public:
    static constexpr bool reads = true;

    explicit FieldReader(Data data) : data_(data) {}

    template <typename T>
    void u8(T& field) {
        field = static_cast<T>(take(1) ? data_[at_ - 1] : 0);
    }
    template <typename T>
    void u16(T& field) {
        field = static_cast<T>(take(2) ? le::u16(data_, at_ - 2) : 0);
    }
    template <typename T>
    void u32(T& field) {
        field = static_cast<T>(take(4) ? le::u32(data_, at_ - 4) : 0);
    }
    void s32(std::int32_t& field) { u32(field); }
    void f32(float& field) { field = take(4) ? le::f32(data_, at_ - 4) : 0.0f; }
    // A text of a fixed width, as sent.
    void text(std::string& field, std::size_t width) {
        field.clear();
        if (take(width))
            field.assign(reinterpret_cast<const char*>(data_.data()) + at_ - width, width);
    }
    // As many bytes as the span holds.
    void bytes(std::span<std::uint8_t> field) {
        if (take(field.size()))
            std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(at_ - field.size()),
                        field.size(), field.begin());
    }
    // A NUL-ended string of at most bound bytes with its NUL.
    void string(std::string& field, std::size_t bound = kStringBound) {
        field.clear();
        if (bad_) return;
        const std::size_t room = std::min(bound, data_.size() - at_);
        if (room == 0) {
            bad_ = true;
            return;
        }
        const auto* begin = data_.data() + at_;
        const auto* nul = static_cast<const std::uint8_t*>(std::memchr(begin, 0, room));
        if (nul == nullptr) {
            bad_ = true;
            return;
        }
        field.assign(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(nul - begin));
        at_ += field.size() + 1;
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
    static constexpr bool reads = false;

    template <typename T>
    void u8(const T& field) {
        out_.push_back(static_cast<std::uint8_t>(field));
    }
    template <typename T>
    void u16(const T& field) {
        le::append16(out_, static_cast<std::uint16_t>(field));
    }
    template <typename T>
    void u32(const T& field) {
        le::append32(out_, static_cast<std::uint32_t>(field));
    }
    void s32(const std::int32_t& field) { u32(field); }
    void f32(const float& field) { le::appendFloat(out_, field); }
    // Padded with blanks or cut to its width.
    void text(std::string_view field, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            out_.push_back(static_cast<std::uint8_t>(i < field.size() ? field[i] : ' '));
    }
    void bytes(std::span<const std::uint8_t> field) {
        out_.insert(out_.end(), field.begin(), field.end());
    }
    // Cut to its bound less the NUL, and at a NUL of its own.
    void string(std::string_view field, std::size_t bound = kStringBound) {
        field = field.substr(0, std::min(field.size(), bound - 1));
        field = field.substr(0, std::min(field.size(), field.find('\0')));
        out_.insert(out_.end(), field.begin(), field.end());
        out_.push_back(0);
    }
    Bytes take() { return std::move(out_); }

private:
    Bytes out_;
};

// In every layout Io is FieldReader or FieldWriter, and Record the record
// to fill or its const to send.

// The fields D100 to D104 and D107 begin with.
template <typename Io, typename Record>
void d100Fields(Io& io, Record& w) {
    io.text(w.identifier, 6);
    io.s32(w.latitude);
    io.s32(w.longitude);
    io.u32(w.unused);
    io.text(w.comment, 40);
}

// D108 to D110 from the class on: the fixed fields, then the six strings.
template <typename Io, typename Record>
void waypointStrings(Io& io, Record& w) {
    io.string(w.identifier, kWaypointStringBounds[0]);
    io.string(w.comment, kWaypointStringBounds[1]);
    io.string(w.facility, kWaypointStringBounds[2]);
    io.string(w.city, kWaypointStringBounds[3]);
    io.string(w.address, kWaypointStringBounds[4]);
    io.string(w.crossRoad, kWaypointStringBounds[5]);
}

// The D109 and D110 display byte: colour in bits 0-4, display in 5-6.
constexpr std::uint8_t kColourBits = 0x1F;

template <typename Io, typename Record>
void colourAndDisplay(Io& io, Record& w) {
    auto byte = static_cast<std::uint8_t>((w.colour & kColourBits) | (w.display & 3) << 5);
    io.u8(byte);
    if constexpr (Io::reads) {
        w.colour = byte & kColourBits;
        w.display = (byte >> 5) & 3;
    }
}

// Each layout: false for a type not known.
struct WaypointLayout {
    template <typename Io, typename Record>
    bool operator()(unsigned type, Io& io, Record& w) const {
        switch (type) {
            case 100:
                d100Fields(io, w);
                break;
            case 101:
                d100Fields(io, w);
                io.f32(w.proximity);
                io.u8(w.symbol);
                break;
            case 102:
                d100Fields(io, w);
                io.f32(w.proximity);
                io.u16(w.symbol);
                break;
            case 103:
                d100Fields(io, w);
                io.u8(w.symbol);
                io.u8(w.display);
                break;
            case 104:
                d100Fields(io, w);
                io.f32(w.proximity);
                io.u16(w.symbol);
                io.u8(w.display);
                break;
            case 105:
                io.s32(w.latitude);
                io.s32(w.longitude);
                io.u16(w.symbol);
                io.string(w.identifier);
                break;
            case 106:
                io.u8(w.wptClass);
                io.bytes(std::span(w.subclass).template first<13>());
                io.s32(w.latitude);
                io.s32(w.longitude);
                io.u16(w.symbol);
                io.string(w.identifier);
                io.string(w.link);
                break;
            case 107:
                d100Fields(io, w);
                io.u8(w.symbol);
                io.u8(w.display);
                io.f32(w.proximity);
                io.u8(w.colour);
                break;
            case 108:
                io.u8(w.wptClass);
                io.u8(w.colour);
                io.u8(w.display);
                io.u8(w.attributes);
                io.u16(w.symbol);
                io.bytes(w.subclass);
                io.s32(w.latitude);
                io.s32(w.longitude);
                io.f32(w.altitude);
                io.f32(w.depth);
                io.f32(w.proximity);
                io.text(w.state, 2);
                io.text(w.country, 2);
                waypointStrings(io, w);
                break;
            case 109:
            case 110: {
                std::uint8_t dtyp = 1;  // read and passed over
                io.u8(dtyp);
                io.u8(w.wptClass);
                colourAndDisplay(io, w);
                io.u8(w.attributes);
                io.u16(w.symbol);
                io.bytes(w.subclass);
                io.s32(w.latitude);
                io.s32(w.longitude);
                io.f32(w.altitude);
                io.f32(w.depth);
                io.f32(w.proximity);
                io.text(w.state, 2);
                io.text(w.country, 2);
                io.u32(w.ete);
                if (type == 110) {
                    io.f32(w.temperature);
                    io.u32(w.time);
                    io.u16(w.category);
                }
                waypointStrings(io, w);
                break;
            }
            default:
                return false;
        }
        return true;
    }
};

struct RouteHeaderLayout {
    template <typename Io, typename Record>
    bool operator()(unsigned type, Io& io, Record& header) const {
        switch (type) {
            case 200:
                io.u8(header.number);
                break;
            case 201:
                io.u8(header.number);
                io.text(header.comment, 20);
                break;
            case 202:
                io.string(header.identifier);
                break;
            default:
                return false;
        }
        return true;
    }
};

struct RouteLinkLayout {
    template <typename Io, typename Record>
    bool operator()(unsigned type, Io& io, Record& link) const {
        if (type != 210) return false;
        io.u16(link.linkClass);
        io.bytes(link.subclass);
        io.string(link.identifier);
        return true;
    }
};

struct TrackPointLayout {
    template <typename Io, typename Record>
    bool operator()(unsigned type, Io& io, Record& p) const {
        if (!isTrackPointType(type)) return false;
        io.s32(p.latitude);
        io.s32(p.longitude);
        io.u32(p.time);
        if (type == 304) {
            io.f32(p.altitude);
            io.f32(p.distance);
            io.u8(p.heartRate);
            io.u8(p.cadence);
            io.u8(p.sensor);
            return true;
        }
        if (type >= 301) {
            io.f32(p.altitude);
            io.f32(p.depth);
        }
        if (type == 302) io.f32(p.temperature);
        io.u8(p.newTrack);
        return true;
    }
};

struct TrackHeaderLayout {
    template <typename Io, typename Record>
    bool operator()(unsigned type, Io& io, Record& header) const {
        switch (type) {
            case 310:
            case 312:
                io.u8(header.display);
                io.u8(header.colour);
                io.string(header.identifier);
                break;
            case 311:
                io.u16(header.index);
                break;
            default:
                return false;
        }
        return true;
    }
};

// A record of the type read from data by its layout: nothing for a type
// not known or data that is not exactly the layout.
template <typename Record, typename Layout>
std::optional<Record> decoded(unsigned type, Data data, Layout layout) {
    FieldReader in(data);
    Record record;
    if (!layout(type, in, record) || !in.whole()) return std::nullopt;
    return record;
}

// The record's data by its layout; empty for a type not known.
template <typename Record, typename Layout>
Bytes encoded(unsigned type, const Record& record, Layout layout) {
    FieldWriter out;
    if (!layout(type, out, record)) return {};
    return out.take();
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
    out.u16(product.softwareVersion);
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
    return decoded<Waypoint>(type, data, WaypointLayout{});
}
Bytes encodeWaypoint(unsigned type, const Waypoint& waypoint) {
    return encoded(type, waypoint, WaypointLayout{});
}

std::optional<RouteHeader> decodeRouteHeader(unsigned type, Data data) {
    return decoded<RouteHeader>(type, data, RouteHeaderLayout{});
}
Bytes encodeRouteHeader(unsigned type, const RouteHeader& header) {
    return encoded(type, header, RouteHeaderLayout{});
}

std::optional<RouteLink> decodeRouteLink(unsigned type, Data data) {
    return decoded<RouteLink>(type, data, RouteLinkLayout{});
}
Bytes encodeRouteLink(unsigned type, const RouteLink& link) {
    return encoded(type, link, RouteLinkLayout{});
}

std::optional<TrackPoint> decodeTrackPoint(unsigned type, Data data) {
    return decoded<TrackPoint>(type, data, TrackPointLayout{});
}
Bytes encodeTrackPoint(unsigned type, const TrackPoint& point) {
    return encoded(type, point, TrackPointLayout{});
}

std::optional<TrackHeader> decodeTrackHeader(unsigned type, Data data) {
    return decoded<TrackHeader>(type, data, TrackHeaderLayout{});
}
Bytes encodeTrackHeader(unsigned type, const TrackHeader& header) {
    return encoded(type, header, TrackHeaderLayout{});
}

}  // namespace plotkeep::formats::garmin
