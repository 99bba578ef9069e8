#pragma once
// What the fuzz targets share. A target is one file, <folder>_<name>_fuzz.cpp,
// that defines LLVMFuzzerTestOneInput and checks its properties with check():
// a property that does not hold aborts, and libFuzzer keeps the input that
// broke it. Inputs are the bytes of a file as the program would meet it, so
// the seeds in corpus/<target>/ are plain files of the format.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/nmea.h"
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/fake_console.h"
#include "platform/fake_serial_port.h"
#include "platform/key.h"
#include "support/point_text_reference.h"

namespace plotkeep::fuzz {

// Writes what did not hold, and the text involved, then aborts.
[[noreturn]] void fail(std::string_view what, std::string_view detail = {});
inline void check(bool holds, std::string_view what, std::string_view detail = {}) {
    if (!holds) fail(what, detail);
}

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A private directory made the current one for one input, empty at the
// start: an input finds no files left by the one before. The directory the
// run started in comes back afterwards, so that libFuzzer's own relative
// paths still hold.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

private:
    std::filesystem::path previous_;
};

// Plain file access for the harness itself, apart from the program's.
void writeFile(const std::string& name, std::string_view bytes);
std::string readFile(const std::string& name);

// A regular file of the bytes, in the current directory (a ScratchDir),
// whose reads are short: each read of it returns at most the next piece,
// so a reader sees the short reads a slow disk or a signal can give. The
// piece lengths come from the bytes themselves. The fuzz targets link with
// read() wrapped (see CMakeLists.txt) so that this reaches the program's
// own reads; every other file is read as usual. One at a time.
class ShortReadFile {
public:
    explicit ShortReadFile(std::string_view bytes);
    ~ShortReadFile();
    ShortReadFile(const ShortReadFile&) = delete;
    ShortReadFile& operator=(const ShortReadFile&) = delete;

    const std::string& name() const { return name_; }
    std::string_view stored() const { return stored_; }

private:
    std::string name_ = "short-reads";
    std::string_view stored_;
};

// The devices of an activity that talks to a receiver: a scripted console,
// one fake line for both ports, and a clock that the line's events move.
struct FakeDevices {
    platform::FakeClock clock;
    platform::FakeSerialPorts ports{&clock};
    platform::FakeConsole console{ports.line()};
    platform::Devices devices{console, ports, clock};
};

// The bytes arrive on the line in pieces, as they come over a serial line,
// gap apart; the piece lengths come from the bytes, as in ChunkedPipe.
void arriveInPieces(platform::FakeLine& line, std::string_view bytes,
                    platform::Clock::duration gap);

// Keys as bytes give them: a zero byte and the byte after it are one
// extended key, every other byte an ordinary key.
std::vector<platform::Key> keysOf(std::string_view bytes);

// An input made of two files: the first, then kFileSeparator, then the
// second. Without the separator the second is missing.
inline constexpr std::string_view kFileSeparator = "\r\n--next file--\r\n";
std::pair<std::string_view, std::optional<std::string_view>> splitFiles(std::string_view input);

// Runs an activity as the main menu does (a file failure shows its message)
// and checks that it came to its closing message and took every key typed.
void checkRunsToClosingMessage(platform::FakeConsole& console,
                               const std::function<void()>& activity,
                               std::string_view closingMessage);

// The lines of a text written with CR LF ends; a last line without its end
// counts too.
std::vector<std::string_view> crlfLines(std::string_view text);

// The lines of a text file as the program reads them, worked out apart from
// the reader: up to the first Ctrl-Z, split at CR LF, CR and LF, a last line
// without its end kept when it is not empty. Lines are cut to bound.
std::vector<std::string_view> textLines(std::string_view text, std::size_t bound = SIZE_MAX);

// The lines of a text file that give a record in the NMEA readers: RMC
// sentences (or GLL ones, by type) with a valid fix, as formats/nmea.h
// tells them; that reader is fuzzed against a plain one of its own.
std::size_t nmeaFixLines(std::string_view text, formats::SentenceType type);

// The records of PLK bytes, up to the end marker or a partial record.
std::vector<std::string_view> plkRecords(std::string_view bytes);

// Types the names at the prompts of a converter, each ended by Enter, then
// one key for its closing message.
void typeNames(platform::FakeConsole& console, std::initializer_list<std::string_view> names);

// The texts of a point computed again, by plain integer arithmetic and a
// day count (the reference the unit tests share), to hold formatPoint and
// the converters against.
namespace reference = plotkeep::testing::reference;

}  // namespace plotkeep::fuzz
