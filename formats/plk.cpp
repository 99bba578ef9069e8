/*
 * Reads packed track records through a block buffer and writes them one at a time. Reading refills
 * the buffer when it is used up and ends for good at the marker or when the data runs out. Writing
 * needs the end marker put out once, after the last record.
 */
#include "formats/plk.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/files.h"

namespace plotkeep::formats {
namespace {

constexpr std::string_view kEndMarker = "00000000000";
static_assert(kEndMarker.size() == kPlkRecordSize);

}  // namespace

bool PlkReader::nextBlock() {
    // A short read means the data ran out before the marker; what is left
    // of a record there is no point, and asking again would only get
    // nothing again.
    if (lastBlock_) return false;
    std::size_t got = file_.read(block_.data(), block_.size());
    lastBlock_ = got < block_.size();
    next_ = 0;
    // Leaves out a partial record: 1000 bytes read give end_ = 990, which is 90 records.
    end_ = got - got % kPlkRecordSize;
    return end_ != 0;
}

bool PlkReader::next(PackedTrackRecord& record) {
    // The refill must come before the comparison, which needs a whole record at next_. Both
    // offsets start at 0, so the first call loads a block.
    if (done_ || (next_ == end_ && !nextBlock()) ||
        std::string_view(block_.data() + next_, kPlkRecordSize) == kEndMarker) {
        done_ = true;
        return false;
    }
    const char* bytes = block_.data() + next_;
    next_ += kPlkRecordSize;
    std::memcpy(record.latitude.data(), bytes, 3);
    std::memcpy(record.longitude.data(), bytes + 3, 3);
    std::memcpy(record.time.data(), bytes + 6, 4);
    record.flag = static_cast<std::uint8_t>(bytes[10]);
    return true;
}

void writePlkRecord(platform::OutputFile& out, const PackedTrackRecord& record) {
    // Starts uninitialised; the fields below fill all 11 bytes (3 + 3 + 4 + 1).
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
