// InputFile::readLine on any bytes, delivered in short reads from a file:
// no line holds a CR or a LF, and the lines are those of the text up to its
// first Ctrl-Z split at CR LF, CR and LF (a last line without its end counts
// when it is not empty), each cut to the line bound where the reader has one.

#include <cstddef>
#include <limits>
#include <vector>

#include "fuzz_support.h"
#include "platform/files.h"

using namespace plotkeep;

namespace {

// The longest line the reader keeps.
constexpr std::size_t kBound = platform::kMaxLineLength;
static_assert(kBound == 4096, "the reader keeps lines of at most 4096 characters");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ScratchDir scratch;
    fuzz::ShortReadFile input(fuzz::bytesOf(data, size));
    std::vector<std::string_view> want = fuzz::textLines(input.stored(), kBound);

    platform::InputFile file(input.name());
    std::string line;
    std::size_t count = 0;
    while (file.readLine(line)) {
        fuzz::check(line.find_first_of("\r\n") == std::string::npos, "no line holds CR or LF",
                    line);
        fuzz::check(line.size() <= kBound, "a line keeps at most the bound", line);
        fuzz::check(count < want.size(), "no more lines than the text has", line);
        fuzz::check(line == want[count], "the line is the text's next line", want[count]);
        ++count;
    }
    fuzz::check(line.empty(), "the end gives an empty line", line);
    fuzz::check(count == want.size(), "every line of the text is read");
    fuzz::check(!file.readLine(line) && line.empty(), "after the end there is nothing more");
    return 0;
}
