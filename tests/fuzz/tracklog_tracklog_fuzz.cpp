// The realtime tracklog on any bytes from the receiver, arriving through the
// fake port in pieces, until the receiver hangs up. Input: a first byte (the
// interval key), a second (the gap between pieces, up to 6.3 s), then the
// line's bytes. The log takes the name and the interval key and ends when
// the line hangs up, its port closed, with "GPS gone" and the count of sets
// on row 20 waiting for a key. The file holds whole sets only: a sound RMC,
// then the GLL and $PGRMZ lines where the receiver sends them (no damaged
// sentence, no void fix), each one of the lines received.

#include <set>
#include <string>

#include "fuzz_support.h"
#include "tracklog/tracklog.h"

using namespace plotkeep;

namespace {

// The lines as the receiver's text is cut (see tracklog_line_reader_fuzz):
// a CR or an LF ends a line, together with the other one straight after it.
std::set<std::string> receivedLines(std::string_view bytes) {
    std::set<std::string> lines;
    std::string line;
    bool restOfLongLine = false;
    char partner = 0;  // the byte that would finish the last line end
    for (char c : bytes) {
        if (c == '\0') continue;
        if (c == '\r' || c == '\n') {
            if (c == partner) {
                partner = 0;
                continue;
            }
            partner = c == '\r' ? '\n' : '\r';
            if (!restOfLongLine) lines.insert(line);
            restOfLongLine = false;
            line.clear();
            continue;
        }
        partner = 0;
        if (!restOfLongLine && line.size() == 4096) {
            lines.insert(line);
            line.clear();
            restOfLongLine = true;
        } else if (!restOfLongLine) {
            line.push_back(c);
        }
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const formats::Settings settings = formats::defaultSettings();
    fuzz::ScratchDir scratch;
    fuzz::FakeDevices fake;
    fake.console.type("log.nme\r");
    fake.console.type(std::string(1, static_cast<char>('1' + data[0] % 9)));
    std::string_view bytes = fuzz::bytesOf(data + 2, size - 2);
    fuzz::arriveInPieces(fake.ports.line(), bytes, std::chrono::milliseconds(100) * (data[1] % 64));
    fake.ports.line().hangUp();

    // The message after the hang-up waits for a key the script does not hold.
    try {
        tracklog::realtimeTracklog(fake.devices, settings);
        fuzz::fail("the log ended without its message", fake.console.dump());
    } catch (const platform::ScriptEnded&) {
    }
    fuzz::check(fake.console.row(20).starts_with("GPS gone: "),
                "the log ends when the line hangs up, and says so", fake.console.dump());
    fuzz::check(!fake.console.keysLeft(), "every key typed was taken");
    fuzz::check(fake.ports.line().opened() == 1 && fake.ports.line().closed() == 1,
                "the port is opened once and closed");

    std::string written = fuzz::readFile("log.nme");
    fuzz::check(written.empty() || written.ends_with("\r\n"), "the last line is ended", written);
    std::vector<std::string_view> lines = fuzz::crlfLines(written);
    // A set is an RMC, then the GLL and the $PGRMZ where the receiver sends
    // them, in that order.
    const std::set<std::string> received = receivedLines(bytes);
    std::size_t sets = 0;
    formats::SentenceType last = formats::SentenceType::other;
    for (std::string_view line : lines) {
        const formats::SentenceType kind = formats::sentenceType(line);
        const bool rmc = kind == formats::SentenceType::rmc;
        const bool next =
            rmc || (kind == formats::SentenceType::gll && last == formats::SentenceType::rmc) ||
            (kind == formats::SentenceType::altitude &&
             (last == formats::SentenceType::rmc || last == formats::SentenceType::gll));
        fuzz::check(next, "a set is RMC, then GLL and $PGRMZ where sent", line);
        if (rmc) ++sets;
        last = kind;
        fuzz::check(formats::isSound(line, kind),
                    "a saved line is sound: no damaged sentence, no void fix", line);
        fuzz::check(received.contains(std::string(line)), "a saved line is one received", line);
    }
    fuzz::check(fake.console.row(20) == "GPS gone: " + std::to_string(sets) + " sets saved",
                "the message counts the sets saved", fake.console.dump());
    return 0;
}
