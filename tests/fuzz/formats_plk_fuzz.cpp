// PLK records, their point texts and the PCX5 lines made from them. The
// records come from a file in short reads; each must hold the bytes at
// its place, its texts must be those of an independent integer reference,
// and the written T and W lines must be exactly those texts in their columns.

#include "formats/pcx5.h"
#include "formats/plk.h"
#include "formats/point_text.h"
#include "fuzz_support.h"
#include "platform/files.h"

using namespace plotkeep;

namespace {

// Eleven characters "0", not zero bytes, and as long as a record, so a record of eleven zero bytes
// is still a point and must be returned.
constexpr std::string_view kEndMarker = "00000000000";

std::string_view field(std::string_view record, std::size_t at, std::size_t n) {
    return record.substr(at, n);
}

// The view points into the array itself and copies nothing, so it holds only until the next
// reader.next(record) fills that record again.
template <std::size_t N>
std::string_view bytesOfField(const std::array<std::uint8_t, N>& field) {
    return {reinterpret_cast<const char*>(field.data()), N};
}

// The whole texts are held against the reference before this call, so joining the parts and
// comparing them here ties each part to the reference too.
void checkParts(const formats::PointText& text) {
    using fuzz::check;
    check(text.latitude() == std::string(text.latHemisphere()) + std::string(text.latDegrees()) +
                                 std::string(text.latMinutes()),
          "the latitude is its parts", text.latitude());
    check(text.longitude() == std::string(text.lonHemisphere()) + std::string(text.lonDegrees()) +
                                  std::string(text.lonMinutes()),
          "the longitude is its parts", text.longitude());
    check(text.date() == std::string(text.day()) + "-" + std::string(text.month()) + "-" +
                             std::string(text.year()),
          "the date is its parts", text.date());
    check(text.time() == std::string(text.hours()) + ":" + std::string(text.minutes()) + ":" +
                             std::string(text.seconds()),
          "the time is its parts", text.time());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ScratchDir scratch;
    // Made after scratch, because its file goes into the current directory, and so destroyed
    // before that directory is left.
    fuzz::ShortReadFile source(fuzz::bytesOf(data, size));
    std::string_view input = source.stored();

    std::string expected;
    {
        platform::InputFile file(source.name());
        formats::PlkReader reader(file);
        platform::OutputFile out("out.trk");
        // Where the current record must start in the input. It moves only by whole records, so a
        // reader that loses or repeats bytes at a short read fails the comparison below.
        std::size_t at = 0;
        formats::PackedTrackRecord record;
        while (reader.next(record)) {
            std::string_view bytes = input.substr(at, formats::kPlkRecordSize);
            // substr gives fewer bytes near the end of the input, so this check must come before
            // bytes[10] is read.
            fuzz::check(bytes.size() == formats::kPlkRecordSize, "a record is whole", bytes);
            fuzz::check(bytes != kEndMarker, "the end marker is no record", bytes);
            // The layout is 3 + 3 + 4 + 1 = 11 bytes: latitude, longitude, time, flag.
            fuzz::check(bytesOfField(record.latitude) == field(bytes, 0, 3) &&
                            bytesOfField(record.longitude) == field(bytes, 3, 3) &&
                            bytesOfField(record.time) == field(bytes, 6, 4) &&
                            record.flag == static_cast<std::uint8_t>(bytes[10]),
                        "the record holds its bytes", bytes);
            fuzz::check(record.startsNewLine() == (bytes[10] == 1), "flag 1 alone starts a line",
                        bytes);

            formats::PointText text =
                formats::formatPoint(record.latitude, record.longitude, record.time);
            // Worked out from the input's bytes, not from record, so the reference shares nothing
            // with the reader.
            fuzz::reference::PointTexts want = fuzz::reference::pointTexts(
                field(bytes, 0, 3), field(bytes, 3, 3), field(bytes, 6, 4));
            fuzz::check(text.latitude() == want.latitude, "latitude text", want.latitude);
            fuzz::check(text.longitude() == want.longitude, "longitude text", want.longitude);
            fuzz::check(text.date() == want.date, "date text", want.date);
            fuzz::check(text.time() == want.time, "time text", want.time);
            checkParts(text);

            formats::writeTrackLine(out, text);
            expected += fuzz::reference::trackLine(want);
            // Any bytes as identifier and comment: the writer copies them.
            std::string_view identifier = field(bytes, 0, 6);
            // The identifier is the six raw position bytes and the comment the whole record, so
            // both can hold NUL, CR or LF, which must come out unchanged and unpadded.
            formats::writeWaypointLine(out, identifier, text, bytes);
            expected += "W  " + std::string(identifier) + " " + want.latitude + " " +
                        want.longitude + " " + want.date + " " + want.time + " -9999 " +
                        std::string(bytes) + " 0.00000e+00     0\r\n";
            at += formats::kPlkRecordSize;
        }
        // With 25 bytes and no marker, two records are read, at is 22 and the 3 bytes left are a
        // partial record. Eleven or more bytes left must begin with the marker, or the reader
        // stopped too early.
        std::string_view rest = input.substr(at);
        fuzz::check(rest.size() < formats::kPlkRecordSize || rest.starts_with(kEndMarker),
                    "reading stops only at the marker or a partial record", rest);
        // Bytes may follow the marker, and a second call must not go on to read them as records.
        fuzz::check(!reader.next(record), "after the end there is nothing more");
        // Closed before the file is read back for the comparison below.
        out.close();
    }
    fuzz::check(fuzz::readFile("out.trk") == expected, "the lines written are the reference's",
                expected);
    return 0;
}
