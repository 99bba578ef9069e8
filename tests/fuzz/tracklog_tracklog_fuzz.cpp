// The realtime tracklog on any bytes from the receiver, arriving through the
// fake port in pieces, until the receiver hangs up. Input: a first byte (the
// interval key), a second (the gap between pieces, up to 6.3 s), then the
// line's bytes. The log takes the name and the interval key and ends when
// the line hangs up, its port closed. The file holds whole sets only: a
// sound RMC, GLL and $PGRMZ line (no damaged sentence, no void fix), each
// one of the lines received without its first character.

#include <set>
#include <string>

#include "fuzz_support.h"
#include "tracklog/tracklog.h"

using namespace plotkeep;

namespace {

// The lines as the receiver's text is cut (see tracklog_line_reader_fuzz),
// each without its first character.
std::set<std::string> receivedLines(std::string_view bytes) {
    std::set<std::string> lines;
    auto add = [&](const std::string& line) { lines.insert(line.empty() ? line : line.substr(1)); };
    std::string line;
    bool restOfLongLine = false;
    for (char c : bytes) {
        if (c == '\0') continue;
        if (c == '\r') {
            if (!restOfLongLine) add(line);
            restOfLongLine = false;
            line.clear();
        } else if (!restOfLongLine && line.size() == 4096) {
            add(line);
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

    try {
        tracklog::realtimeTracklog(fake.devices, settings);
    } catch (const platform::ScriptEnded&) {
        fuzz::fail("the log did not end when the line hung up", fake.console.dump());
    }
    fuzz::check(!fake.console.keysLeft(), "every key typed was taken");
    fuzz::check(fake.ports.line().opened() == 1 && fake.ports.line().closed() == 1,
                "the port is opened once and closed");

    std::string written = fuzz::readFile("log.nme");
    fuzz::check(written.empty() || written.ends_with("\r\n"), "the last line is ended", written);
    std::vector<std::string_view> lines = fuzz::crlfLines(written);
    fuzz::check(lines.size() % 3 == 0, "whole sets of three lines", written);
    const std::set<std::string> received = receivedLines(bytes);
    constexpr formats::SentenceType kKinds[] = {formats::SentenceType::rmc,
                                                formats::SentenceType::gll,
                                                formats::SentenceType::altitude};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        fuzz::check(formats::sentenceType(lines[i]) == kKinds[i % 3],
                    "a set is RMC, GLL, $PGRMZ", lines[i]);
        fuzz::check(formats::isSound(lines[i], kKinds[i % 3]),
                    "a saved line is sound: no damaged sentence, no void fix", lines[i]);
        fuzz::check(received.contains(std::string(lines[i])), "a saved line is one received",
                    lines[i]);
    }
    return 0;
}
