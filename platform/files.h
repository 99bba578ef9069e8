#pragma once
// Files as the program uses them: an input read as raw bytes or as text
// lines, an output written in full lines or bytes, both buffered and closed
// by their destructors. Every failure throws FileError.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_error.h"
#include "platform/file_target.h"

namespace plotkeep::platform {

// The longest text line kept, from a file or from a receiver: far more than
// any line of the formats read here, and a bound on the memory a line
// without a line end can take.
inline constexpr std::size_t kMaxLineLength = 4096;

// Identifies a file on disk, so that two names for one file can be told.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What a file's content is known by: which file it is, its length and the
// time it last changed. Two equal stamps mean a file read twice gave the
// same bytes both times.
struct FileStamp {
    FileIdentity identity;
    off_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool operator==(const FileStamp&) const = default;
};

class InputFile {
public:
    // Throws FileError: NotFound for a missing file, InvalidName for an
    // empty or over-long name, AccessFailed for the rest, anything that is
    // not a regular file (a directory, a pipe, a device) among them. Never
    // waits.
    explicit InputFile(const std::string& name);
    // The same, with betweenReads called before every read of the disk: a
    // long stretch of a file that shows nothing on the screen must not keep
    // a signal waiting until it is read through.
    InputFile(const std::string& name, std::function<void()> betweenReads);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads up to n bytes; fewer only at the end of the file.
    std::size_t read(char* into, std::size_t n);

    // Reads one text line, without its line end, and hands it back as a
    // view into the file's buffer: valid until the next read, of either
    // kind. A line ends at a CR (a LF right after it is skipped) or at a
    // lone LF; a Ctrl-Z ends the file. Returns false, with line empty, at
    // the end of the file. Only the first kMaxLineLength characters of a
    // line are kept; the rest of it is passed over, so a file without line
    // ends costs no more memory than a short line.
    bool readLine(std::string_view& line);
    // The same, copied into a string the caller keeps.
    bool readLine(std::string& line);

    FileIdentity identity() const { return identity_; }
    // The open file as it stands now.
    FileStamp stamp() const;
    // Throws FileError (AccessFailed) unless the open file is the one that
    // had this stamp, unchanged: one truncated or rewritten since, or
    // another file opened under the same name, fails.
    void requireStamp(const FileStamp& expected) const;

private:
    bool fill();
    bool refill(std::size_t& searchFrom);
    void passOverLfAfterCr();

    int fd_ = -1;
    FileIdentity identity_;
    std::function<void()> betweenReads_;
    // The unread bytes are [begin_, end_). A line runs from begin_; while
    // its end is not in the buffer, at most kMaxLineLength characters of it
    // are moved to the front and more is read behind them.
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    // The last line ended at a CR at the end of the buffer: a LF first in
    // the next bytes belongs to that line end.
    bool lfMayFollow_ = false;
};

class OutputFile {
public:
    // Creates the file, or replaces an existing one; how and when is the
    // mode's (see FileTarget).
    explicit OutputFile(const std::string& name, WriteMode mode = WriteMode::replaceWhenComplete);
    // Without close(): a file that replaces another is dropped and the old
    // one stays; a direct one keeps what is still buffered (a failure at
    // this point is lost).
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view bytes) {
        // An empty view may carry a null pointer, which memcpy must not see.
        if (bytes.empty()) return;
        if (bytes.size() > kBufferSize - used_) return writeThrough(bytes);
        std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }
    // The text followed by CR LF.
    void writeLine(std::string_view text);
    // Room for n bytes (at most kBufferSize) at the end of the buffer, so
    // that a line can be built in place; commit(end) then keeps the bytes
    // written up to end.
    char* reserve(std::size_t n) {
        if (n > kBufferSize - used_) flush();
        return buffer_.get() + used_;
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
    // Writes what is buffered, closes and puts the file in its place;
    // throws on failure.
    void close();
    // Hands what is buffered to the operating system; throws on failure,
    // after taking back any part of it that was written, so the file ends
    // with the last flush that went out whole.
    void flush();

    // flush(), then waits until the bytes are on the disk (fdatasync), so a
    // power cut after it costs none of them. Devices and pipes have no disk
    // behind them: there is nothing to wait for.
    void sync();
    // flush(), then writes bytes over the last back bytes of the file (at
    // most its length), in one write: a log that ends in closing tags puts
    // the next point where they stood and the tags after it, so the file is
    // whole before and after. Throws as flush() does.
    void rewriteEnd(std::size_t back, std::string_view bytes);
    // The bytes written so far, a file appended to counted from its start.
    std::uint64_t length() const { return static_cast<std::uint64_t>(whole_) + used_; }

    static constexpr std::size_t kBufferSize = 1 << 16;

private:
    void writeThrough(std::string_view bytes);
    void putWhole(const char* data, std::size_t size);

    FileTarget target_;
    WriteMode mode_;
    int fd_ = -1;  // the target's; -1 once closed
    std::string name_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    off_t whole_ = 0;  // the file's length after the last whole write
};

// A file of the program's own, ".plotkeep-PID-N.tmp": created exclusively,
// so it never takes over a user's file, and deleted by the destructor on
// every way out.
class TemporaryFile {
public:
    // In the current directory, or in the directory of the file beside
    // names, its links followed (a file made there for the target can be
    // made where the target goes, whatever the current directory allows). Throws
    // FileError when no file can be created there.
    explicit TemporaryFile(const std::string& beside = {});
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& name() const { return name_; }

private:
    std::string name_;
    int fd_ = -1;  // holds the lock
};

// The identity of an existing file, or nothing when the name names none.
bool identityOf(const std::string& name, FileIdentity& identity);

}  // namespace plotkeep::platform
