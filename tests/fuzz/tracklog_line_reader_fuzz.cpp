// The tracklog's LineReader on any bytes, handed over in pieces whose
// lengths the bytes pick (the first byte of a piece, as in arriveInPieces).
// The lines it gives are those worked out here apart from it: the text with
// its NULs dropped, cut at every CR (which no line keeps); an LF stays, as
// the first character of the line after it; a line of more than 4096
// characters is handed over cut to 4096 and the rest of it, to its CR, is
// gone. Joined again with CRs, lines that were not cut give back the text
// up to its last CR. A call that gives no line has used all its bytes.

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tracklog/line_reader.h"

using namespace plotkeep;
using tracklog::LineReader;

namespace {

constexpr std::size_t kBound = 4096;
static_assert(LineReader::kMaxLine == kBound);

std::vector<std::string> expectedLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes) {
        if (c == '\0') continue;
        if (c == '\r') {
            lines.push_back(line.substr(0, kBound));
            line.clear();
            continue;
        }
        line.push_back(c);
    }
    // A last line without its CR is handed over only once it is too long.
    if (line.size() > kBound) lines.push_back(line.substr(0, kBound));
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = fuzz::bytesOf(data, size);
    const std::vector<std::string> want = expectedLines(bytes);

    LineReader reader;
    std::vector<std::string> got;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        std::size_t length =
            std::min<std::size_t>(1 + static_cast<unsigned char>(rest[0]) % 64, rest.size());
        auto piece = std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(rest.data()), length);
        rest.remove_prefix(length);
        while (!piece.empty()) {
            if (!reader.take(piece)) {
                fuzz::check(piece.empty(), "a call without a line uses all its bytes");
                break;
            }
            const std::string& line = reader.line();
            fuzz::check(line.find('\r') == std::string::npos, "no line holds a CR", line);
            fuzz::check(line.find('\0') == std::string::npos, "no line holds a NUL", line);
            fuzz::check(line.size() <= kBound, "a line keeps at most 4096 characters", line);
            fuzz::check(got.size() < want.size(), "no more lines than the text has", line);
            fuzz::check(line == want[got.size()], "the line is the text's next line",
                        want[got.size()]);
            got.push_back(line);
        }
    }
    fuzz::check(got.size() == want.size(), "every line of the text is handed over");

    // Lines that were not cut, joined with their CRs, are the text without
    // its NULs up to the last CR.
    if (std::all_of(got.begin(), got.end(),
                    [](const std::string& l) { return l.size() < kBound; })) {
        std::string joined;
        for (const std::string& line : got) joined += line + '\r';
        std::string text;
        for (char c : bytes.substr(0, bytes.rfind('\r') + 1))
            if (c != '\0') text.push_back(c);
        if (bytes.find('\r') == std::string_view::npos) text.clear();
        fuzz::check(joined == text, "the lines and their CRs give back the text", text);
    }
    return 0;
}
