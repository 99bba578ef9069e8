#include "formats/gpx_writer.h"

#include <libxml/encoding.h>
#include <libxml/xmlwriter.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "formats/little_endian.h"
#include "platform/files.h"

namespace plotkeep::formats {
namespace {

constexpr char kCreator[] = "Plotkeep " PLOTKEEP_VERSION;
constexpr char kNamespace[] = "http://www.topografix.com/GPX/1/1";

const xmlChar* xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// numerator / denominator, both positive, to the nearest whole number (a
// half up; the callers' quotients never fall on a half).
std::int64_t roundedQuotient(std::int64_t numerator, std::int64_t denominator) {
    return (2 * numerator + denominator) / (2 * denominator);
}

// A PLK field: the magnitude below the far-side limit, the complement of
// the magnitude from it on, scaled from fullScale to degrees * 10^7.
std::int64_t plkUnits(std::uint32_t raw, std::uint32_t farSide, std::int64_t fullScale,
                      std::int64_t degreesAtFullScale) {
    const bool far = raw >= farSide;
    const std::int64_t magnitude = far ? 0xFFFFFF - raw : raw;
    const std::int64_t units =
        roundedQuotient(magnitude * degreesAtFullScale * 10'000'000, fullScale);
    return far ? -units : units;
}

std::int64_t powerOfTen(int n) {
    std::int64_t value = 1;
    for (int i = 0; i < n; ++i) value *= 10;
    return value;
}

// Up to the poles and 180 degrees either way.
bool inRange(const GpxPosition& position) {
    const std::int64_t degree = powerOfTen(position.decimals);
    return position.latitude <= 90 * degree && position.latitude >= -90 * degree &&
           position.longitude <= 180 * degree && position.longitude >= -180 * degree;
}

// A PCX5 or receiver text: control characters become blanks, then
// trailing blanks are cut (a receiver pads with NUL or TAB as well), and
// bytes above 127 are read as ISO 8859-1 into UTF-8.
std::string utf8TextOf(std::string_view bytes) {
    std::string latin1(bytes);
    for (char& c : latin1) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    latin1.erase(std::min(latin1.size(), latin1.find_last_not_of(' ') + 1));
    std::string utf8(2 * latin1.size(), '\0');
    int inLength = static_cast<int>(latin1.size());
    int outLength = static_cast<int>(utf8.size());
    isolat1ToUTF8(reinterpret_cast<unsigned char*>(utf8.data()), &outLength,
                  reinterpret_cast<const unsigned char*>(latin1.data()), &inLength);
    utf8.resize(static_cast<std::size_t>(outLength));
    return utf8;
}

// A text that is UTF-8 already: control characters become blanks, then
// trailing blanks are cut.
std::string cleanedUtf8(std::string_view bytes) {
    std::string text(bytes);
    for (char& c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

GpxPosition gpxPositionOfPlk(const std::array<std::uint8_t, 3>& latitude,
                             const std::array<std::uint8_t, 3>& longitude) {
    return {plkUnits(le::u24(latitude), 0x400000, 0x3FFFFF, 90),
            plkUnits(le::u24(longitude), 0x800000, 0x7FFFFF, 180), 7};
}

GpxPosition gpxPositionOfSemicircles(std::int32_t latitude, std::int32_t longitude) {
    // 180 * 10^9 / 2^31 = 175781250 / 2^21.
    auto units = [](std::int32_t value) {
        const std::int64_t magnitude = value < 0 ? -std::int64_t{value} : value;
        const std::int64_t rounded = roundedQuotient(magnitude * 175781250, std::int64_t{1} << 21);
        return value < 0 ? -rounded : rounded;
    };
    return {units(latitude), units(longitude), 9};
}

GpxPosition gpxPositionOfMinutes(std::int64_t latitude, std::int64_t longitude,
                                 int minuteDecimals) {
    const std::int64_t perDegree = 60 * powerOfTen(minuteDecimals);
    auto units = [perDegree](std::int64_t value) {
        const std::int64_t magnitude = value < 0 ? -value : value;
        const std::int64_t rounded = roundedQuotient(magnitude * 10'000'000, perDegree);
        return value < 0 ? -rounded : rounded;
    };
    return {units(latitude), units(longitude), 7};
}

struct GpxWriter::Impl {
    explicit Impl(platform::OutputFile& file) : out(file) {}

    // A failure of the file is kept here and thrown once libxml2 has
    // returned: an exception must not pass through its C frames. The
    // writer is told every byte went out, so it neither stops half way nor
    // reports on stderr; nothing more reaches the file.
    static int write(void* context, const char* bytes, int length) {
        auto& self = *static_cast<Impl*>(context);
        if (self.failure || self.dropped) return length;
        try {
            self.out.write({bytes, static_cast<std::size_t>(length)});
        } catch (...) {
            self.failure = std::current_exception();
        }
        return length;
    }
    // The file is the caller's to close.
    static int close(void*) { return 0; }

    void check(int result) const {
        if (failure) std::rethrow_exception(failure);
        if (result < 0)
            throw platform::FileError(platform::FileError::Kind::AccessFailed,
                                      "the GPX writer failed");
    }

    void element(const char* name, std::string_view text) {
        std::string value(text);
        check(xmlTextWriterWriteElement(writer, xml(name), xml(value.c_str())));
    }

    // lat="48.2057611" lon="16.3689806", for a position in range. 180
    // degrees east is written as west: the schema takes longitudes below 180.
    void startPoint(const char* name, const GpxPosition& position) {
        std::int64_t longitude = position.longitude;
        if (longitude == 180 * powerOfTen(position.decimals)) longitude = -longitude;
        char text[32];
        check(xmlTextWriterStartElement(writer, xml(name)));
        *putDecimal(text, position.latitude, position.decimals) = '\0';
        check(xmlTextWriterWriteAttribute(writer, xml("lat"), xml(text)));
        *putDecimal(text, longitude, position.decimals) = '\0';
        check(xmlTextWriterWriteAttribute(writer, xml("lon"), xml(text)));
    }

    // <ele> and <time>, in the schema's order.
    void fixElements(const GpxFix& fix) {
        char text[32];
        if (fix.elevation) {
            *putDecimal(text, *fix.elevation, 1) = '\0';
            check(xmlTextWriterWriteElement(writer, xml("ele"), xml(text)));
        }
        if (fix.time) {
            *putGpxTime(text, *fix.time) = '\0';
            check(xmlTextWriterWriteElement(writer, xml("time"), xml(text)));
        }
    }

    // A <wpt> or a <rtept>; false for a position out of range.
    bool point(const char* element, const GpxFix& fix, std::string_view name,
               std::string_view comment) {
        if (!inRange(fix.position)) return false;
        startPoint(element, fix.position);
        fixElements(fix);
        std::string nameText = textOf(name);
        if (!nameText.empty()) this->element("name", nameText);
        std::string commentText = textOf(comment);
        if (!commentText.empty()) this->element("cmt", commentText);
        check(xmlTextWriterEndElement(writer));
        return true;
    }

    std::string textOf(std::string_view bytes) const {
        return utf8Texts ? cleanedUtf8(bytes) : utf8TextOf(bytes);
    }

    platform::OutputFile& out;
    bool utf8Texts = false;
    std::exception_ptr failure;
    xmlTextWriterPtr writer = nullptr;
    // Set when the writer goes without finish(): what it still holds is
    // not wanted.
    bool dropped = false;
    bool inRoute = false;
    bool inTrack = false;
    bool inSegment = false;
    // A point that began a segment was left out: the next one begins it.
    bool segmentPending = false;
};

GpxWriter::GpxWriter(platform::OutputFile& out) : impl_(std::make_unique<Impl>(out)) {
    xmlOutputBufferPtr buffer =
        xmlOutputBufferCreateIO(&Impl::write, &Impl::close, impl_.get(), nullptr);
    if (buffer != nullptr) impl_->writer = xmlNewTextWriter(buffer);
    if (impl_->writer == nullptr) {
        if (buffer != nullptr) xmlOutputBufferClose(buffer);
        throw platform::FileError(platform::FileError::Kind::AccessFailed,
                                  "no memory for the GPX writer");
    }
    Impl& w = *impl_;
    w.check(xmlTextWriterSetIndent(w.writer, 1));
    w.check(xmlTextWriterSetIndentString(w.writer, xml("  ")));
    w.check(xmlTextWriterStartDocument(w.writer, nullptr, "UTF-8", nullptr));
    w.check(xmlTextWriterStartElement(w.writer, xml("gpx")));
    w.check(xmlTextWriterWriteAttribute(w.writer, xml("version"), xml("1.1")));
    w.check(xmlTextWriterWriteAttribute(w.writer, xml("creator"), xml(kCreator)));
    w.check(xmlTextWriterWriteAttribute(w.writer, xml("xmlns"), xml(kNamespace)));
}

GpxWriter::~GpxWriter() {
    // Whatever is still buffered goes to a file that is being dropped, or
    // is dropped with the writer.
    impl_->dropped = true;
    xmlFreeTextWriter(impl_->writer);
}

bool GpxWriter::waypoint(const GpxFix& fix, std::string_view name, std::string_view comment) {
    Impl& w = *impl_;
    if (w.inTrack || w.inRoute)
        throw std::logic_error("GPX waypoints come before the routes and the track");
    return w.point("wpt", fix, name, comment);
}

void GpxWriter::route(std::string_view name, std::optional<unsigned> number) {
    Impl& w = *impl_;
    if (w.inTrack) throw std::logic_error("GPX routes come before the track");
    if (w.inRoute) w.check(xmlTextWriterEndElement(w.writer));
    w.check(xmlTextWriterStartElement(w.writer, xml("rte")));
    w.inRoute = true;
    std::string nameText = w.textOf(name);
    if (!nameText.empty()) w.element("name", nameText);
    if (number) w.element("number", std::to_string(*number));
}

bool GpxWriter::routePoint(const GpxFix& fix, std::string_view name, std::string_view comment) {
    Impl& w = *impl_;
    if (!w.inRoute) throw std::logic_error("a GPX route point outside a route");
    return w.point("rtept", fix, name, comment);
}

void GpxWriter::track(std::string_view name) {
    Impl& w = *impl_;
    if (w.inSegment) w.check(xmlTextWriterEndElement(w.writer));
    if (w.inTrack || w.inRoute) w.check(xmlTextWriterEndElement(w.writer));
    w.inSegment = w.inRoute = false;
    w.check(xmlTextWriterStartElement(w.writer, xml("trk")));
    w.inTrack = true;
    w.segmentPending = true;
    std::string nameText = w.textOf(name);
    if (!nameText.empty()) w.element("name", nameText);
}

bool GpxWriter::trackPoint(const GpxFix& fix, bool startsSegment) {
    Impl& w = *impl_;
    const bool newSegment = startsSegment || w.segmentPending;
    if (!w.inTrack) {
        if (w.inRoute) w.check(xmlTextWriterEndElement(w.writer));
        w.inRoute = false;
        w.check(xmlTextWriterStartElement(w.writer, xml("trk")));
        w.inTrack = true;
    }
    if (w.inSegment && newSegment) {
        w.check(xmlTextWriterEndElement(w.writer));
        w.inSegment = false;
    }
    // A segment is opened only for a point that is written, so that none
    // stays empty.
    if (!inRange(fix.position)) {
        w.segmentPending = newSegment;
        return false;
    }
    if (!w.inSegment) {
        w.check(xmlTextWriterStartElement(w.writer, xml("trkseg")));
        w.inSegment = true;
    }
    w.segmentPending = false;
    w.startPoint("trkpt", fix.position);
    w.fixElements(fix);
    w.check(xmlTextWriterEndElement(w.writer));
    return true;
}

void GpxWriter::finish() {
    Impl& w = *impl_;
    w.check(xmlTextWriterEndDocument(w.writer));
    w.check(xmlTextWriterFlush(w.writer));
}

void GpxWriter::takeUtf8Texts() { impl_->utf8Texts = true; }

std::string_view GpxWriter::creator() { return kCreator; }

}  // namespace plotkeep::formats
