/*
 * Moves bytes from the caller's span into line_, stopping after one line, so the caller repeats
 * take() on the shortened span until it returns false.
 */
#include "tracklog/line_reader.h"

namespace plotkeep::tracklog {

namespace {
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kNul = 0;
}  // namespace

bool LineReader::take(std::span<const std::uint8_t>& input) {
    if (complete_) {
        line_.clear();
        complete_ = false;
    }
    std::size_t used = 0;
    while (used < input.size()) {
        std::uint8_t byte = input[used++];
        if (byte == kNul) continue;
        if (byte == kCr || byte == kLf) {
            if (byte == partner_) {  // the second half of CR LF or LF CR
                partner_ = 0;
                continue;
            }
            // Set before the skipping_ test, so the LF of a CR LF that ends a cut line does not
            // give an empty line.
            partner_ = byte == kCr ? kLf : kCr;
            if (skipping_) {  // the end of a line already handed over, cut
                skipping_ = false;
                continue;
            }
            complete_ = true;
            break;
        }
        partner_ = 0;
        if (skipping_) continue;
        // Tested before adding: a line of exactly the limit ends normally, while one more byte
        // cuts it and is itself dropped.
        if (line_.size() == platform::kMaxLineLength) {
            skipping_ = true;
            complete_ = true;
            break;
        }
        line_.push_back(static_cast<char>(byte));
    }
    input = input.subspan(used);
    return complete_;
}

}  // namespace plotkeep::tracklog
