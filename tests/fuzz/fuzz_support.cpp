/*
 * Gives the fuzz targets a scratch directory, input that arrives in pieces, and plain splitters of
 * text, keys and records to hold results against. A property that does not hold ends in fail(),
 * which aborts the process. Short reads work in two halves: ShortReadFile writes a file and notes
 * its identity and piece ends, and the wrapped read() looks these up on each call. That state and
 * the current directory belong to the whole process, so one ScratchDir and, inside it, one
 * ShortReadFile may live at a time. The splitters of text and records return views into the
 * caller's bytes, which must outlive them.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/files.h"
#include "shell/app.h"

namespace plotkeep::fuzz {
namespace {

// The first pieces of a short-read file are short, the rest a page each.
constexpr std::size_t kLongestPiece = 4096;
constexpr int kShortPieces = 150;

// A piece starting with byte b is 1 + b % 64 bytes long: short pieces of
// every length, which libFuzzer steers through the bytes themselves.
std::size_t pieceLength(std::string_view rest) {
    // rest must not be empty. The cast keeps bytes from 0x80 up from giving a negative remainder.
    // 'A' (65) gives 1 + 65 % 64 = 2 bytes, or 1 when it is the last byte left.
    return std::min<std::size_t>(1 + static_cast<unsigned char>(rest[0]) % 64, rest.size());
}

}  // namespace

void fail(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "\nproperty failed: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) {
        std::fprintf(stderr, "  at: \"");
        for (char c : detail.substr(0, 400)) {
            auto byte = static_cast<unsigned char>(c);
            // Quotes and backslashes are written as \x codes too, so the quoted detail can be read
            // back without doubt.
            if (byte >= 32 && byte < 127 && c != '"' && c != '\\')
                std::fputc(c, stderr);
            else
                std::fprintf(stderr, "\\x%02X", byte);
        }
        std::fprintf(stderr, "\"\n");
    }
    std::abort();
}

// The directory of the whole run of the process; exit removes it, a crash
// leaves it with the files of the input that crashed.
class RunDir {
public:
    RunDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "plotkeep-fuzz-XXXXXX");
        // mkdtemp writes the name it chose over the X's in pattern, so path_ is taken only
        // afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~RunDir() {
        // The overload with an error code does not throw, as a destructor must not.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

ScratchDir::ScratchDir() : previous_(std::filesystem::current_path()) {
    // Made by the first input and shared by all later ones, so only its contents are cleared
    // between inputs.
    static const RunDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        std::filesystem::remove_all(entry.path());
    std::filesystem::current_path(dir.path());
}

ScratchDir::~ScratchDir() { std::filesystem::current_path(previous_); }

void writeFile(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(out.good(), "the harness could write its file", name);
}

std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file whose reads are cut short, and where its pieces end. State of
// the harness process, set while one ShortReadFile lives.
struct ShortReads {
    bool active = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::size_t> pieceEnds;
};
// A local static is set up on first use, so a read() made before this file's globals would be
// ready still finds an inactive state.
ShortReads& shortReads() {
    static ShortReads reads;
    return reads;
}

// stored_ is a view of the caller's bytes, not a copy: they must outlive this object.
ShortReadFile::ShortReadFile(std::string_view bytes) : stored_(bytes) {
    writeFile(name_, bytes);
    struct stat info {};
    check(::stat(name_.c_str(), &info) == 0, "the harness could see its file", name_);
    ShortReads& reads = shortReads();
    // read() sees only a descriptor, so the file is known by device and inode, not by name.
    reads = {true, info.st_dev, info.st_ino, {}};
    std::size_t at = 0;
    for (int piece = 0; at < bytes.size(); ++piece) {
        at += piece < kShortPieces ? pieceLength(bytes.substr(at))
                                   : std::min(kLongestPiece, bytes.size() - at);
        reads.pieceEnds.push_back(at);
    }
}

ShortReadFile::~ShortReadFile() {
    shortReads().active = false;
    ::unlink(name_.c_str());
}

void arriveInPieces(platform::FakeLine& line, std::string_view bytes,
                    platform::Clock::duration gap) {
    while (!bytes.empty()) {
        std::size_t length = pieceLength(bytes);
        line.arrive(bytes.substr(0, length), gap);
        bytes.remove_prefix(length);
    }
}

std::vector<platform::Key> keysOf(std::string_view bytes) {
    std::vector<platform::Key> keys;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The zero byte takes the next byte with it: 00 3B 41 gives extended 3B, then plain 'A'. A
        // zero at the very end has no partner and stays a plain key.
        if (bytes[i] == '\0' && i + 1 < bytes.size())
            keys.push_back(platform::Key::extended(static_cast<unsigned char>(bytes[++i])));
        else
            keys.push_back(platform::Key::plain(bytes[i]));
    }
    return keys;
}

std::pair<std::string_view, std::optional<std::string_view>> splitFiles(std::string_view input) {
    std::size_t at = input.find(kFileSeparator);
    if (at == std::string_view::npos) return {input, std::nullopt};
    return {input.substr(0, at), input.substr(at + kFileSeparator.size())};
}

void checkRunsToClosingMessage(platform::FakeConsole& console,
                               const std::function<void()>& activity,
                               std::string_view closingMessage) {
    try {
        shell::runActivity(console, activity);
    } catch (const platform::ScriptEnded&) {
        fail("the activity ended before its closing message and key", console.dump());
    }
    check(console.dump().find(closingMessage) != std::string::npos,
          "the closing message is on the screen", console.dump());
    check(!console.keysLeft(), "every key typed was taken", console.dump());
}

std::vector<std::string_view> crlfLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // Only the pair ends a line; a lone CR or LF stays inside it. "a\r\n\r\nb" gives "a", ""
        // and "b", while "a\r\n" gives just "a".
        std::size_t end = text.find("\r\n");
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 2);
    }
    return lines;
}

std::vector<std::string_view> textLines(std::string_view text, std::size_t bound) {
    text = text.substr(0, text.find('\x1a'));
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(0, bound));
            break;
        }
        lines.push_back(text.substr(0, std::min(end, bound)));
        // The step goes by the line's real end, not the cut one, so what lies beyond bound is
        // dropped and does not become a line of its own.
        std::size_t next = end + 1;
        if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        text.remove_prefix(next);
    }
    return lines;
}

std::size_t nmeaFixLines(std::string_view text, formats::SentenceType type) {
    std::size_t count = 0;
    for (std::string_view line : textLines(text, platform::kMaxLineLength))
        count += formats::sentenceType(line) == type &&
                 formats::fixOf(formats::NmeaSentence(line), type).has_value();
    return count;
}

std::vector<std::string_view> plkRecords(std::string_view bytes) {
    std::vector<std::string_view> records;
    // The marker is looked for only where a record would start, so eleven zeros straddling two
    // records do not end the list. 25 bytes without a marker give two records; the last 3 are left
    // out.
    for (; bytes.size() >= 11 && !bytes.starts_with("00000000000"); bytes.remove_prefix(11))
        records.push_back(bytes.substr(0, 11));
    return records;
}

void typeNames(platform::FakeConsole& console, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        console.type(name);
        console.type("\r");
    }
    console.type(" ");
}

}  // namespace plotkeep::fuzz

// Every read() of the program comes here (the targets link with
// --wrap=read). A read of the short-read file returns no more than what is
// left of the piece it starts in.
extern "C" ssize_t __real_read(int fd, void* into, std::size_t count);
extern "C" ssize_t __wrap_read(int fd, void* into, std::size_t count) {
    const plotkeep::fuzz::ShortReads& reads = plotkeep::fuzz::shortReads();
    struct stat info {};
    if (reads.active && ::fstat(fd, &info) == 0 && info.st_ino == reads.inode &&
        info.st_dev == reads.device) {
        off_t at = ::lseek(fd, 0, SEEK_CUR);
        // The first piece end beyond the offset is wanted. With ends 5 and 12, a read at 3 gets at
        // most 2 bytes and one at 5 at most 7; taking the end equal to 5 would give a count of 0,
        // which a reader takes for the end of the file.
        auto end = std::upper_bound(reads.pieceEnds.begin(), reads.pieceEnds.end(),
                                    static_cast<std::size_t>(at));
        // At or past the last piece end, count stays as asked and the real read reports the end of
        // the file.
        if (at >= 0 && end != reads.pieceEnds.end())
            count = std::min(count, *end - static_cast<std::size_t>(at));
    }
    return __real_read(fd, into, count);
}
