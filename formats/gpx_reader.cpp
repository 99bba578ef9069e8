#include "formats/gpx_reader.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/files.h"

namespace plotkeep::formats {
namespace {

constexpr std::string_view kNamespace11 = "http://www.topografix.com/GPX/1/1";
constexpr std::string_view kNamespace10 = "http://www.topografix.com/GPX/1/0";

// What an open element is to the reader.
enum class Role {
    Other,  // passed over, with everything in it
    Gpx,
    Waypoint,
    Route,
    RouteName,
    RouteNumber,
    RoutePoint,
    Track,
    TrackName,
    Segment,
    TrackPoint,
    Elevation,  // of the point being read
    Time,
    Name,
    Comment,
};

bool isPoint(Role role) {
    return role == Role::Waypoint || role == Role::RoutePoint || role == Role::TrackPoint;
}

bool isText(Role role) {
    return role == Role::Elevation || role == Role::Time || role == Role::Name ||
           role == Role::Comment || role == Role::RouteName || role == Role::RouteNumber ||
           role == Role::TrackName;
}

std::string_view textOf(const xmlChar* text) {
    return text == nullptr ? std::string_view{} : reinterpret_cast<const char*>(text);
}

// A text from the file, for a message: control characters as "?", at most
// limit bytes (whole UTF-8 characters) and "..." after a longer one.
std::string shown(std::string_view text, std::size_t limit = 40) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (out.size() >= limit && (byte & 0xC0) != 0x80) return out + "...";
        out += byte < 0x20 || byte == 0x7F ? '?' : text[i];
    }
    return out;
}

// Appends text to into, up to GpxReader::kMaxText bytes in all, cut before
// a character that would not fit whole.
void appendBounded(std::string& into, std::string_view text) {
    std::size_t room = GpxReader::kMaxText - std::min(into.size(), GpxReader::kMaxText);
    if (text.size() > room) {
        while (room > 0 && (static_cast<unsigned char>(text[room]) & 0xC0) == 0x80) --room;
        text = text.substr(0, room);
    }
    into += text;
}

}  // namespace

struct GpxReader::Impl {
    Impl(platform::InputFile& input, std::string fileName)
        : file(input), name(std::move(fileName)) {}

    ~Impl() {
        if (reader != nullptr) xmlFreeTextReader(reader);
    }

    // The bytes go to libxml2 as the file gives them, after a look for
    // runs without a '<' or '>': libxml2 would hold such a run whole. A
    // failure is kept and thrown once libxml2 has returned, since an
    // exception must not pass through its C frames.
    static int read(void* context, char* buffer, int length) {
        auto& self = *static_cast<Impl*>(context);
        if (self.failure) return -1;
        try {
            std::size_t got = self.file.read(buffer, static_cast<std::size_t>(length));
            self.countBytes(buffer, got);
            if (self.inProlog) self.lookForDocumentType(buffer, got);
            self.lookForLongRuns(buffer, got);
            return static_cast<int>(got);
        } catch (...) {
            self.failure = std::current_exception();
            return -1;
        }
    }
    static int close(void*) { return 0; }

    // The first error libxml2 reports is the one the message names; the
    // ones that follow from it are not wanted, nor are warnings.
    template <typename Error>
    static void onError(void* context, Error error) {
        auto& self = *static_cast<Impl*>(context);
        if (error == nullptr || error->level < XML_ERR_ERROR || !self.errorText.empty()) return;
        std::string_view message = textOf(reinterpret_cast<const xmlChar*>(error->message));
        while (message.ends_with('\n') || message.ends_with(' ')) message.remove_suffix(1);
        self.errorText = shown(message.empty() ? "not well-formed" : message, 120);
        self.errorLine = error->line;
        self.errorColumn = error->int2;
    }
    template <typename Context, typename Error>
    static constexpr auto errorHandlerFor(void (*)(Context, Error)) {
        return &onError<Error>;
    }

    // Where the bytes end: the line, and the bytes on it so far.
    void countBytes(const char* bytes, std::size_t size) {
        if (size == 0) endSeen = true;
        bytesRead += size;
        for (std::size_t i = 0; i < size; ++i) {
            if (bytes[i] == '\n') {
                ++lastLine;
                lastLineLength = 0;
            } else {
                ++lastLineLength;
            }
        }
    }

    void lookForLongRuns(const char* bytes, std::size_t size) {
        auto isBreak = [](char c) { return c == '<' || c == '>'; };
        std::size_t first = 0;
        while (first < size && !isBreak(bytes[first])) ++first;
        if (first == size) {
            run += size;
        } else {
            run += first;
            if (run <= kMaxRun) {
                std::size_t last = size - 1;
                while (!isBreak(bytes[last])) --last;
                run = size - 1 - last;
            }
        }
        // Runs between the first and the last break are shorter than the
        // piece, which is far shorter than the limit.
        if (run > kMaxRun)
            fail("more than " + std::to_string(kMaxRun / 1024) +
                 " KiB without a tag: not a GPX file");
    }

    // libxml2 reads ahead of what its reader hands out, so a document type
    // declaration is refused here, in the bytes before the root element,
    // before the parser has seen its entities: a GPX file has none.
    void lookForDocumentType(const char* bytes, std::size_t size) {
        constexpr std::string_view kDoctype = "<!DOCTYPE";
        std::string window = prologTail + std::string(bytes, size);
        const std::size_t carried = prologTail.size();
        auto isNameStart = [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
                   static_cast<unsigned char>(c) >= 0x80;
        };
        std::size_t root = std::string_view::npos;
        for (std::size_t at = window.find('<'); at != std::string::npos;
             at = window.find('<', at + 1))
            if (at + 1 < window.size() && isNameStart(window[at + 1])) {
                root = at;
                break;
            }
        const std::size_t doctype = window.find(kDoctype);
        if (doctype != std::string::npos && doctype < root) {
            const auto lines = std::count(
                window.begin() + static_cast<std::ptrdiff_t>(carried),
                window.begin() + static_cast<std::ptrdiff_t>(std::max(doctype, carried)), '\n');
            fail(
                "a document type declaration, which GPX does not have (its entities are not "
                "read)",
                prologLine + static_cast<int>(lines));
        }
        if (root != std::string::npos) {
            inProlog = false;
            return;
        }
        prologLine += static_cast<int>(std::count(bytes, bytes + size, '\n'));
        prologTail = window.substr(window.size() - std::min(window.size(), kDoctype.size()));
    }

    int line() const { return reader == nullptr ? 0 : xmlTextReaderGetParserLineNumber(reader); }

    [[noreturn]] void fail(const std::string& what, int atLine = 0) const {
        std::string where = atLine > 0 ? ": line " + std::to_string(atLine) : "";
        throw platform::FileError(platform::FileError::Kind::AccessFailed,
                                  name + where + ": " + what);
    }

    // After libxml2 has given up: the file's own failure, or the parser's.
    // Three of its words say what a user cannot tell from them: nothing in
    // the file, no element in it, and a document that stops at the end of
    // the bytes, a file cut short.
    [[noreturn]] void failParsing() const {
        if (failure) std::rethrow_exception(failure);
        if (bytesRead == 0 && endSeen) fail("empty file");
        if (inProlog && !documentStarted) fail("not a GPX file (no <gpx> root)");
        const bool atEnd =
            errorLine > lastLine || (errorLine == lastLine && errorColumn >= lastLineLength);
        if (endSeen && !errorText.empty() && atEnd)
            fail("cut short at line " + std::to_string(lastLine));
        if (errorText.empty()) fail("not a well-formed XML document", line());
        fail(errorText, errorLine);
    }

    // Every distinct name costs libxml2 memory for as long as it reads, so
    // they are counted. Names are looked up by their text; the few that a
    // GPX repeats on every point are known again by their address first.
    void countName(const xmlChar* nameText) {
        if (nameText == nullptr) return;
        const auto slot = (reinterpret_cast<std::uintptr_t>(nameText) >> 3) % knownAddresses.size();
        if (knownAddresses[slot] == nameText) return;
        knownAddresses[slot] = nameText;
        if (names.insert(std::string(textOf(nameText))).second && names.size() > kMaxNames)
            fail("more than " + std::to_string(kMaxNames) + " different names: not a GPX file",
                 line());
    }

    void countNamesOfNode() {
        countName(xmlTextReaderConstLocalName(reader));
        countName(xmlTextReaderConstNamespaceUri(reader));
    }

    // The attributes of the element the reader stands on: their names are
    // counted, and a point's lat and lon are read.
    void readAttributes(bool point) {
        bool haveLatitude = false;
        bool haveLongitude = false;
        // Only a point starts its own count: an element inside it (its
        // <name>, its <ele>) must not forget that its lat was unreadable.
        if (point) unreadable = false;
        for (int more = xmlTextReaderMoveToFirstAttribute(reader); more == 1;
             more = xmlTextReaderMoveToNextAttribute(reader)) {
            countNamesOfNode();
            if (xmlTextReaderIsNamespaceDecl(reader) == 1) {
                countName(xmlTextReaderConstValue(reader));
                continue;
            }
            if (!point || xmlTextReaderConstNamespaceUri(reader) != nullptr) continue;
            std::string_view attribute = textOf(xmlTextReaderConstLocalName(reader));
            if (attribute == "lat")
                haveLatitude = readCoordinate(pending.latitude);
            else if (attribute == "lon")
                haveLongitude = readCoordinate(pending.longitude);
        }
        xmlTextReaderMoveToElement(reader);
        if (point && (!haveLatitude || !haveLongitude))
            fail("<" + std::string(pointTag()) + "> without " + (haveLatitude ? "lon" : "lat"),
                 line());
    }

    // A lat or lon that is no number leaves the point out; it is there.
    bool readCoordinate(double& value) {
        std::optional<double> number = parseDecimal(textOf(xmlTextReaderConstValue(reader)));
        if (number)
            value = *number;
        else
            unreadable = true;
        return true;
    }

    std::string_view pointTag() const {
        switch (pending.kind) {
            case GpxItem::Kind::Waypoint:
                return "wpt";
            case GpxItem::Kind::RoutePoint:
                return "rtept";
            case GpxItem::Kind::TrackPoint:
                break;
        }
        return "trkpt";
    }

    // The root: <gpx> in the namespace of GPX 1.1 or 1.0, or in none (as
    // some programs write it) with a version of 1.1, 1.0 or none, its
    // elements then in no namespace either; that one is told.
    void startDocument() {
        std::string_view local = textOf(xmlTextReaderConstLocalName(reader));
        std::string_view space = textOf(xmlTextReaderConstNamespaceUri(reader));
        if (local == "gpx" && space.empty()) {
            xmlChar* attribute = xmlTextReaderGetAttribute(reader, BAD_CAST "version");
            const bool none = attribute == nullptr;
            const std::string given(textOf(attribute));
            xmlFree(attribute);
            if (given == "1.1" || given == "1.0" || none) {
                version = given == "1.0" ? GpxVersion::v1_0 : GpxVersion::v1_1;
                gpxNamespace = {};
                documentStarted = true;
                if (notice)
                    notice(std::string("<gpx> in no namespace: read as GPX ") +
                           (version == GpxVersion::v1_0 ? "1.0" : "1.1"));
                return;
            }
        }
        if (local != "gpx" || (space != kNamespace11 && space != kNamespace10)) {
            std::string found = space.empty() ? "no namespace" : "namespace " + shown(space, 60);
            fail("<" + shown(local) + "> in " + found + ": not GPX 1.1 or 1.0", line());
        }
        version = space == kNamespace11 ? GpxVersion::v1_1 : GpxVersion::v1_0;
        gpxNamespace = version == GpxVersion::v1_1 ? kNamespace11 : kNamespace10;
        documentStarted = true;
    }

    // The role of an element in the GPX namespace within its parent's.
    Role roleOf(Role parent, std::string_view local) const {
        switch (parent) {
            case Role::Gpx:
                if (local == "wpt") return Role::Waypoint;
                if (local == "rte") return Role::Route;
                if (local == "trk") return Role::Track;
                break;
            case Role::Route:
                if (local == "name") return Role::RouteName;
                if (local == "number") return Role::RouteNumber;
                if (local == "rtept") return Role::RoutePoint;
                break;
            case Role::Track:
                if (local == "name") return Role::TrackName;
                if (local == "trkseg") return Role::Segment;
                break;
            case Role::Segment:
                if (local == "trkpt") return Role::TrackPoint;
                break;
            case Role::Waypoint:
            case Role::RoutePoint:
            case Role::TrackPoint:
                if (local == "ele") return Role::Elevation;
                if (local == "time") return Role::Time;
                if (local == "name") return Role::Name;
                if (local == "cmt") return Role::Comment;
                break;
            default:
                break;
        }
        return Role::Other;
    }

    // An element opens; true when it completes a point (an empty one).
    bool startElement() {
        const int depth = xmlTextReaderDepth(reader);
        if (depth > kMaxDepth)
            fail("elements nested more than " + std::to_string(kMaxDepth) + " deep: not a GPX file",
                 line());
        countNamesOfNode();
        const auto at = static_cast<std::size_t>(depth);
        if (depth == 0) {
            startDocument();
            roles[0] = Role::Gpx;
            readAttributes(false);
            return false;
        }
        const Role parent = roles[at - 1];
        Role role = Role::Other;
        if (parent != Role::Other && textOf(xmlTextReaderConstNamespaceUri(reader)) == gpxNamespace)
            role = roleOf(parent, textOf(xmlTextReaderConstLocalName(reader)));
        roles[at] = role;
        startRole(role);
        readAttributes(isPoint(role));
        if (xmlTextReaderIsEmptyElement(reader) == 1) return endRole(role);
        return false;
    }

    void startRole(Role role) {
        switch (role) {
            case Role::Route:
                ++route;
                routeName.clear();
                routeNumber.reset();
                routeNumberBelowZero = false;
                break;
            case Role::Track:
                ++track;
                trackName.clear();
                break;
            case Role::Segment:
                segmentStart = true;
                break;
            case Role::Waypoint:
            case Role::RoutePoint:
            case Role::TrackPoint:
                pending = GpxItem{};
                pending.kind = role == Role::Waypoint     ? GpxItem::Kind::Waypoint
                               : role == Role::RoutePoint ? GpxItem::Kind::RoutePoint
                                                          : GpxItem::Kind::TrackPoint;
                break;
            default:
                break;
        }
        if (isText(role)) text.clear();
    }

    // An element closes; true when it completes a point that is kept.
    bool endElement() {
        const int depth = xmlTextReaderDepth(reader);
        if (depth < 0 || depth > kMaxDepth) return false;
        return endRole(roles[static_cast<std::size_t>(depth)]);
    }

    bool endRole(Role role) {
        switch (role) {
            case Role::Elevation:
                pending.elevation = parseDecimal(text);
                if (!pending.elevation) unreadable = true;
                return false;
            case Role::Time:
                pending.time = parseGpxTime(text);
                if (!pending.time) unreadable = true;
                return false;
            case Role::Name:
                pending.name = text;
                return false;
            case Role::Comment:
                pending.comment = text;
                return false;
            case Role::RouteName:
                routeName = text;
                return false;
            case Role::TrackName:
                trackName = text;
                return false;
            case Role::RouteNumber:
                // A whole number below 0 (the schema allows none) leaves the
                // route without one, to be numbered in order.
                routeNumberBelowZero = isNegativeWholeNumber(text);
                if (!routeNumberBelowZero) routeNumber = readRouteNumber();
                return false;
            case Role::Waypoint:
            case Role::RoutePoint:
            case Role::TrackPoint:
                return endPoint();
            default:
                return false;
        }
    }

    static bool isNegativeWholeNumber(std::string_view number) {
        number = number.substr(std::min(number.find_first_not_of(" \t\r\n"), number.size()));
        number = number.substr(0, number.find_last_not_of(" \t\r\n") + 1);
        if (number.size() < 2 || number[0] != '-') return false;
        for (char c : number.substr(1))
            if (c < '0' || c > '9') return false;
        return number.find_first_not_of('0', 1) != std::string_view::npos;
    }

    std::uint64_t readRouteNumber() const {
        std::optional<std::uint64_t> number = parseWholeNumber(text);
        if (!number) fail("<number> \"" + shown(text) + "\" is not a whole number", line());
        return *number;
    }

    bool endPoint() {
        if (unreadable || pending.latitude < -90 || pending.latitude > 90 ||
            pending.longitude < -180 || pending.longitude > 180) {
            ++leftOut;
            return false;
        }
        if (pending.kind == GpxItem::Kind::TrackPoint) {
            pending.startsSegment = segmentStart;
            segmentStart = false;
            pending.track = track;
            pending.trackName = trackName;
        } else if (pending.kind == GpxItem::Kind::RoutePoint) {
            pending.route = route;
            pending.routeName = routeName;
            pending.routeNumber = routeNumber;
            pending.routeNumberBelowZero = routeNumberBelowZero;
        }
        return true;
    }

    void collectText() {
        const int depth = xmlTextReaderDepth(reader);
        if (depth < 1 || depth > kMaxDepth + 1) return;
        if (isText(roles[static_cast<std::size_t>(depth - 1)]))
            appendBounded(text, textOf(xmlTextReaderConstValue(reader)));
    }

    platform::InputFile& file;
    std::string name;
    xmlTextReaderPtr reader = nullptr;
    std::exception_ptr failure;
    std::string errorText;
    int errorLine = 0;
    int errorColumn = 0;
    std::uint64_t bytesRead = 0;
    bool endSeen = false;  // the file has given its last byte
    int lastLine = 1;      // where the bytes read end
    int lastLineLength = 0;
    std::function<void(const std::string&)> notice;
    std::size_t run = 0;     // bytes since the last '<' or '>'
    bool inProlog = true;    // no root element yet
    std::string prologTail;  // the last bytes read there, for a declaration cut in two
    int prologLine = 1;

    std::unordered_set<std::string> names;
    std::array<const xmlChar*, 64> knownAddresses{};

    bool documentStarted = false;
    GpxVersion version = GpxVersion::v1_1;
    std::string_view gpxNamespace;
    std::array<Role, kMaxDepth + 1> roles{};
    GpxItem pending;
    bool unreadable = false;  // a value of the pending point cannot be read
    std::string text;         // of the text element being read
    bool segmentStart = false;
    long long route = 0;
    std::string routeName;
    std::optional<std::uint64_t> routeNumber;
    bool routeNumberBelowZero = false;
    long long track = 0;
    std::string trackName;
    long long leftOut = 0;
};

GpxReader::GpxReader(platform::InputFile& file, std::string name,
                     std::function<void(const std::string&)> notice)
    : impl_(std::make_unique<Impl>(file, std::move(name))) {
    impl_->notice = std::move(notice);
    // Network access off; no entity substitution, no DTD loaded, no default
    // attributes from one, no validation against one; libxml2's own limits
    // on texts and names kept (no XML_PARSE_HUGE).
    impl_->reader =
        xmlReaderForIO(&Impl::read, &Impl::close, impl_.get(), nullptr, nullptr, XML_PARSE_NONET);
    if (impl_->reader == nullptr) impl_->failParsing();
    xmlTextReaderSetStructuredErrorHandler(
        impl_->reader, Impl::errorHandlerFor(xmlStructuredErrorFunc{}), impl_.get());
}

GpxReader::~GpxReader() = default;

bool GpxReader::next(GpxItem& item) {
    Impl& r = *impl_;
    for (;;) {
        const int result = xmlTextReaderRead(r.reader);
        if (result < 0 || r.failure) r.failParsing();
        if (result == 0) {
            if (!r.documentStarted) r.fail("not a GPX file (no <gpx> root)");
            return false;
        }
        switch (xmlTextReaderNodeType(r.reader)) {
            case XML_READER_TYPE_DOCUMENT_TYPE:
                r.fail(
                    "a document type declaration, which GPX does not have (its entities "
                    "are not read)",
                    r.line());
            case XML_READER_TYPE_ELEMENT:
                if (r.startElement()) {
                    item = std::move(r.pending);
                    return true;
                }
                break;
            case XML_READER_TYPE_END_ELEMENT:
                if (r.endElement()) {
                    item = std::move(r.pending);
                    return true;
                }
                break;
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            case XML_READER_TYPE_WHITESPACE:
                r.collectText();
                break;
            case XML_READER_TYPE_PROCESSING_INSTRUCTION:
                r.countNamesOfNode();
                break;
            default:
                break;
        }
    }
}

GpxVersion GpxReader::version() const { return impl_->version; }

long long GpxReader::leftOut() const { return impl_->leftOut; }

}  // namespace plotkeep::formats
