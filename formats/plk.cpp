#include "formats/plk.h"

#include <algorithm>
#include <string_view>

#include "platform/files.h"

namespace plotkeep::formats {
namespace {

constexpr std::string_view kEndMarker = "00000000000";
static_assert(kEndMarker.size() == kPlkRecordSize);

}  // namespace

std::optional<PackedTrackRecord> PlkReader::next() {
    if (done_) return std::nullopt;
    std::array<char, kPlkRecordSize> bytes;
    // A short read means the data ran out before the marker; what is left
    // of a record is no point, and asking again would only get nothing again.
    if (file_.read(bytes.data(), bytes.size()) != bytes.size() ||
        std::string_view(bytes.data(), bytes.size()) == kEndMarker) {
        done_ = true;
        return std::nullopt;
    }
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    PackedTrackRecord record;
    for (std::size_t i = 0; i < 3; ++i) {
        record.latitude[i] = byte(i);
        record.longitude[i] = byte(3 + i);
    }
    for (std::size_t i = 0; i < 4; ++i) record.time[i] = byte(6 + i);
    record.flag = byte(10);
    return record;
}

void writePlkRecord(platform::OutputFile& out, const PackedTrackRecord& record) {
    std::array<char, kPlkRecordSize> bytes;
    auto put = [&](std::size_t at, const auto& field) {
        std::transform(field.begin(), field.end(), bytes.begin() + at,
                       [](std::uint8_t b) { return static_cast<char>(b); });
    };
    put(0, record.latitude);
    put(3, record.longitude);
    put(6, record.time);
    bytes[10] = static_cast<char>(record.flag);
    out.write({bytes.data(), bytes.size()});
}

void writePlkEndMarker(platform::OutputFile& out) { out.write(kEndMarker); }

}  // namespace plotkeep::formats
