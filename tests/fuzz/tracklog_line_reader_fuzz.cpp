// The tracklog's LineReader on any bytes, handed over in pieces whose
// lengths the bytes pick (the first byte of a piece, as in arriveInPieces).
// The lines it gives are those worked out here apart from it: the text with
// its NULs dropped, cut at every line end (CR LF, LF CR, CR or LF, the pairs
// taken first), which no line keeps; a line of more than 4096 characters is
// handed over cut to 4096 and the rest of it, to its line end, is gone.
// Joined again with LFs, lines that were not cut give back the text up to
// its last line end, each line end an LF. A call that gives no line has
// used all its bytes.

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
static_assert(platform::kMaxLineLength == kBound);

// The text without its NULs, every line end made one LF.
std::string plainText(std::string_view bytes) {
    std::string text;
    for (char c : bytes)
        if (c != '\0') text.push_back(c);
    std::string plain;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char c = text[at];
        if (c != '\r' && c != '\n') {
            plain.push_back(c);
            continue;
        }
        plain.push_back('\n');
        char partner = c == '\r' ? '\n' : '\r';
        if (at + 1 < text.size() && text[at + 1] == partner) ++at;
    }
    return plain;
}

std::vector<std::string> expectedLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : plainText(bytes)) {
        if (c == '\n') {
            lines.push_back(line.substr(0, kBound));
            line.clear();
            continue;
        }
        line.push_back(c);
    }
    // A last line without its end is handed over only once it is too long.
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
            fuzz::check(line.find('\n') == std::string::npos, "no line holds an LF", line);
            fuzz::check(line.find('\0') == std::string::npos, "no line holds a NUL", line);
            fuzz::check(line.size() <= kBound, "a line keeps at most 4096 characters", line);
            fuzz::check(got.size() < want.size(), "no more lines than the text has", line);
            fuzz::check(line == want[got.size()], "the line is the text's next line",
                        want[got.size()]);
            got.push_back(line);
        }
    }
    fuzz::check(got.size() == want.size(), "every line of the text is handed over");

    // Lines that were not cut, joined with LFs, are the text up to its last
    // line end.
    if (std::all_of(got.begin(), got.end(),
                    [](const std::string& l) { return l.size() < kBound; })) {
        std::string joined;
        for (const std::string& line : got) joined += line + '\n';
        std::string text = plainText(bytes);
        text.erase(text.rfind('\n') + 1);  // npos + 1: nothing is left
        fuzz::check(joined == text, "the lines and their ends give back the text", text);
    }
    return 0;
}
