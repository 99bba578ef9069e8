#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace plotkeep::platform {
namespace {

constexpr std::size_t kBufferSize = OutputFile::kBufferSize;
constexpr char kCtrlZ = 26;

[[noreturn]] void fail(int error, bool opening, const std::string& name) {
    throw FileError(FileError::kindOf(error, opening), name + ": " + std::strerror(error), error);
}

// A directory has an errno of its own that says what the name is; a pipe,
// a socket or a device has none that would not mislead.
[[noreturn]] void refuseKind(const std::string& name, mode_t mode) {
    if (S_ISDIR(mode)) fail(EISDIR, true, name);
    throw FileError::finding(FileError::Kind::AccessFailed, name, "not a regular file");
}

// One row of the screen, where the shell draws the reason under its message.
constexpr std::size_t kReasonWidth = 40;

}  // namespace

std::string FileError::reason() const {
    std::string text;
    if (error_ == 0) {
        if (finding_.empty()) return {};
        // As the system's words stand: a capital first.
        text = finding_;
        if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    } else {
        // strerror would follow the locale, and the screen shows ASCII only.
        const char* description = ::strerrordesc_np(error_);
        text = description != nullptr ? description : "Error " + std::to_string(error_);
    }
    if (text.size() > kReasonWidth) text.resize(kReasonWidth);
    return text;
}

FileError::Kind FileError::kindOf(int error, bool opening) {
    switch (error) {
        case ENOENT:
            return opening ? Kind::NotFound : Kind::AccessFailed;
        case ENAMETOOLONG:
        case EINVAL:
        case EILSEQ:
            return Kind::InvalidName;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return Kind::DiskFull;
        default:
            return Kind::AccessFailed;
    }
}

InputFile::InputFile(const std::string& name) : buffer_(new char[kBufferSize + kMaxLineLength]) {
    if (name.empty()) throw FileError(FileError::Kind::InvalidName, "empty file name");
    // Only a regular file can be read to its end without waiting: a pipe,
    // a socket or a terminal may wait for ever, a device may never end, and
    // opening some devices already does something. So the kind is looked at
    // first; and since the name may change in between, the open does not
    // wait (a pipe without a writer would) and the kind is checked again on
    // what it opened.
    struct stat named {};
    if (::stat(name.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
        refuseKind(name, named.st_mode);
    fd_ = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        int error = errno;
        // A missing file is "not found"; a missing directory on the way to
        // it is not, since no file of that name could exist.
        if (error == ENOENT) {
            std::size_t slash = name.rfind('/');
            if (slash != std::string::npos && slash > 0 &&
                ::access(name.substr(0, slash).c_str(), F_OK) != 0)
                throw FileError(FileError::Kind::AccessFailed, name + ": " + std::strerror(error),
                                error);
        }
        fail(error, true, name);
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        int error = errno;
        ::close(fd_);
        fail(error, true, name);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd_);
        refuseKind(name, info.st_mode);
    }
    int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    identity_ = {info.st_dev, info.st_ino};
}

InputFile::InputFile(const std::string& name, std::function<void()> betweenReads)
    : InputFile(name) {
    betweenReads_ = std::move(betweenReads);
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

FileStamp InputFile::stamp() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) fail(errno, false, "fstat");
    return {{info.st_dev, info.st_ino},
            info.st_size,
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

void InputFile::requireStamp(const FileStamp& expected) const {
    if (stamp() != expected)
        throw FileError(FileError::Kind::AccessFailed, "the file changed while it was read");
}

bool InputFile::fill() {
    if (atEnd_) return false;
    if (betweenReads_) betweenReads_();
    begin_ = 0;
    end_ = 0;
    for (;;) {
        ssize_t got = ::read(fd_, buffer_.get(), kBufferSize);
        if (got > 0) {
            end_ = static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0) {
            atEnd_ = true;
            return false;
        }
        if (errno != EINTR) fail(errno, false, "read");
    }
}

void InputFile::passOverLfAfterCr() {
    if (!lfMayFollow_) return;
    lfMayFollow_ = false;
    if (begin_ == end_) fill();
    if (begin_ != end_ && buffer_[begin_] == '\n') ++begin_;
}

std::size_t InputFile::read(char* into, std::size_t n) {
    passOverLfAfterCr();
    std::size_t done = 0;
    while (done < n) {
        if (begin_ == end_ && !fill()) break;
        std::size_t take = std::min(n - done, end_ - begin_);
        std::memcpy(into + done, buffer_.get() + begin_, take);
        begin_ += take;
        done += take;
    }
    return done;
}

namespace {

bool isLineEnder(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

// The first CR, LF or Ctrl-Z in [first, last), or last, in one pass over
// the bytes. All three are control characters, which text rarely holds
// otherwise, so eight bytes at a time are first asked whether any of them
// is below 0x20: (x - 0x20 in every byte) & ~x has the high bit of a byte
// set only when some byte is.
const char* lineEnder(const char* first, const char* last) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = kOnes * 0x80;
    for (; last - first >= 8; first += 8) {
        std::uint64_t word;
        std::memcpy(&word, first, 8);
        if (((word - kOnes * 0x20) & ~word & kHighs) == 0) continue;
        for (int i = 0; i < 8; ++i)
            if (isLineEnder(first[i])) return first + i;
    }
    while (first != last && !isLineEnder(*first)) ++first;
    return first;
}

}  // namespace

// Moves the line that starts at begin_ to the front of the buffer, at most
// kMaxLineLength characters of it, and reads more behind it; the search for
// its end goes on from there. False at the end of the file.
bool InputFile::refill(std::size_t& searchFrom) {
    if (atEnd_) return false;
    if (betweenReads_) betweenReads_();
    std::size_t kept = std::min(end_ - begin_, kMaxLineLength);
    std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
    begin_ = 0;
    end_ = kept;
    searchFrom = kept;
    for (;;) {
        ssize_t got = ::read(fd_, buffer_.get() + kept, kBufferSize);
        if (got > 0) {
            end_ += static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0) {
            atEnd_ = true;
            return false;
        }
        if (errno != EINTR) fail(errno, false, "read");
    }
}

bool InputFile::readLine(std::string_view& line) {
    passOverLfAfterCr();
    const char* data = buffer_.get();
    std::size_t searchFrom = begin_;
    const char* stop;
    for (;;) {
        stop = lineEnder(data + searchFrom, data + end_);
        if (stop != data + end_) break;
        if (!refill(searchFrom)) {
            // What is left at the end of the file is its last line.
            line = std::string_view(data + begin_, std::min(end_ - begin_, kMaxLineLength));
            begin_ = end_;
            return !line.empty();
        }
    }
    const auto at = static_cast<std::size_t>(stop - data);
    line = std::string_view(data + begin_, std::min(at - begin_, kMaxLineLength));
    begin_ = at + 1;
    if (*stop == kCtrlZ) {
        atEnd_ = true;
        begin_ = end_;
        return !line.empty();
    }
    if (*stop == '\r') {
        lfMayFollow_ = true;
        // Without a refill, which would move the line.
        if (begin_ != end_) passOverLfAfterCr();
    }
    return true;
}

bool InputFile::readLine(std::string& line) {
    std::string_view view;
    bool got = readLine(view);
    line.assign(view);
    return got;
}

OutputFile::OutputFile(const std::string& name, WriteMode mode)
    : target_(name, mode),
      mode_(mode),
      fd_(target_.fd()),
      name_(name),
      buffer_(new char[OutputFile::kBufferSize]) {
    if (mode != WriteMode::append) return;
    // A device or a pipe has no end to find; what is written follows.
    off_t end = ::lseek(fd_, 0, SEEK_END);
    whole_ = end < 0 ? 0 : end;
}

OutputFile::~OutputFile() {
    if (fd_ < 0 || mode_ == WriteMode::replaceWhenComplete) return;
    try {
        flush();
    } catch (const FileError&) {
        // Already on the way out of the activity because of another failure.
    }
}

// A text that does not fit into what is left of the buffer: the buffer goes
// out first, and a text larger than the whole buffer goes out directly.
void OutputFile::writeThrough(std::string_view bytes) {
    flush();
    if (bytes.size() <= kBufferSize) {
        std::memcpy(buffer_.get(), bytes.data(), bytes.size());
        used_ = bytes.size();
        return;
    }
    putWhole(bytes.data(), bytes.size());
}

// A failed write may have put part of its bytes on the disk (a full disk
// takes what fits). That part is taken back, so the file ends where the
// last whole piece did: a log then ends with its last whole set rather
// than with half a line. A device or a pipe cannot be cut; nothing is lost
// there by trying.
void OutputFile::putWhole(const char* data, std::size_t size) {
    std::size_t left = size;
    while (left > 0) {
        ssize_t put = ::write(fd_, data, left);
        if (put < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            if (::ftruncate(fd_, whole_) == 0) ::lseek(fd_, whole_, SEEK_SET);
            fail(error, false, name_);
        }
        data += put;
        left -= static_cast<std::size_t>(put);
    }
    whole_ += static_cast<off_t>(size);
    target_.written(static_cast<std::uint64_t>(whole_));
}

void OutputFile::writeLine(std::string_view text) {
    write(text);
    write("\r\n");
}

void OutputFile::flush() {
    std::size_t size = used_;
    used_ = 0;
    putWhole(buffer_.get(), size);
}

void OutputFile::sync() {
    flush();
    if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail(errno, false, name_);
}

void OutputFile::rewriteEnd(std::size_t back, std::string_view bytes) {
    flush();
    const off_t from = whole_ - std::min<off_t>(whole_, static_cast<off_t>(back));
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                               from + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        // A full disk may have taken part of the new end: the file is then
        // cut short there, as a failed write leaves any file.
        if (put < 0) fail(errno, false, name_);
        done += static_cast<std::size_t>(put);
    }
    const off_t end = from + static_cast<off_t>(bytes.size());
    if (end < whole_ && ::ftruncate(fd_, end) != 0) fail(errno, false, name_);
    whole_ = end;
    ::lseek(fd_, whole_, SEEK_SET);
}

void OutputFile::close() {
    if (fd_ < 0) return;
    // A failed flush leaves the target to its destructor, which drops what
    // was written.
    flush();
    fd_ = -1;
    target_.complete();
}

// Named as the targets' own temporary files are, and locked while it
// lives, so that one a killed run left behind is removed by the next.
TemporaryFile::TemporaryFile(const std::string& beside) {
    std::string directory = beside.empty() ? std::string() : directoryOfTarget(beside);
    fd_ = createOwnTemporary(directory, 0600, name_);
    if (fd_ < 0) fail(errno, false, directory.empty() ? "." : directory);
}

TemporaryFile::~TemporaryFile() {
    ::unlink(name_.c_str());
    ::close(fd_);
}

bool identityOf(const std::string& name, FileIdentity& identity) {
    struct stat info {};
    if (name.empty() || ::stat(name.c_str(), &info) != 0) return false;
    identity = {info.st_dev, info.st_ino};
    return true;
}

}  // namespace plotkeep::platform
