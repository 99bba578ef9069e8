#pragma once
// Where the bytes of an output file go on their way to its name.
//
// A converted or downloaded file can be made again, so it must not cost the
// user the file it replaces until it is whole: it is written into a new
// temporary file beside its target and renamed over the name only once the
// last byte is on disk. Every other way out (a failure, Escape, a time-out, a
// signal unwinding the program) removes the temporary file and leaves the old
// file as it was. A name that leads through symbolic links is followed, so the
// link stays and the file it points to is replaced. A name that is a device or
// a pipe (/dev/null, /dev/full) is written directly: there is nothing there
// to lose, and a rename would put a plain file in its place.
//
// The temporary file is ".plotkeep-PID-N.tmp" in the target's directory. A
// new file that replaces an old one gets the old one's permissions and, where
// the user may give them, its group and owner. An old file with more than one
// name (hard links), or owned by someone else who cannot be given the new
// one, keeps its identity instead: once the new bytes are complete in the
// temporary file they are copied into it, as cp writes an existing target.
// Temporary files that a run killed outright (SIGKILL, a power cut) left
// behind are removed by the next target made in their directory.
//
// A realtime log cannot be fetched again, so it goes straight to its name and
// every set written is kept whatever happens later; one added to an earlier
// log (append) keeps that log's bytes in front of its own.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace plotkeep::platform {

enum class WriteMode { replaceWhenComplete, direct, append };

class FileTarget {
public:
    // Opens the file to write to; never waits (a pipe without a reader is
    // refused). Throws FileError with the kind the failed name gives.
    FileTarget(const std::string& name, WriteMode mode);
    // Without complete(): closes, and removes a temporary file.
    ~FileTarget();
    FileTarget(const FileTarget&) = delete;
    FileTarget& operator=(const FileTarget&) = delete;

    int fd() const { return fd_; }
    // The bytes up to end have been written. A file that is synced before
    // it takes its name sends them toward the disk now, a few megabytes at
    // a time, while the rest is still being made, so that the sync at the
    // end waits for little more than the last of them.
    void written(std::uint64_t end);
    // Every byte has been written: puts the file in its place. Throws
    // FileError, after removing the temporary file, when that fails.
    void complete();

private:
    void writeInPlace();
    [[noreturn]] void abandon(int error);

    std::string name_;       // as given, for the messages
    std::string finalPath_;  // the file the name leads to
    std::string temporary_;  // empty when writing directly
    int fd_ = -1;
    int inPlace_ = -1;                 // the old file, when it is written into at the end
    std::uint64_t writeBackFrom_ = 0;  // the first byte not yet sent on
};

// Creates a new ".plotkeep-PID-N.tmp" in directory ("dir/", or "" for the
// current one) with mode, exclusively, and locks it for as long as the
// descriptor it returns stays open, so that no later run takes it for one
// abandoned. Returns -1 with errno set when it cannot; sets name.
int createOwnTemporary(const std::string& directory, mode_t mode, std::string& name);

// The directory ("dir/", or "") of the file that name leads to once its
// symbolic links are followed: where its temporary files go. Throws
// FileError for a loop of links.
std::string directoryOfTarget(const std::string& name);

// A write past the file size limit (ulimit -f) would end the process with
// SIGXFSZ, leaving the terminal as the program had set it up. Ignored, the
// write fails with EFBIG instead, which is a full disk like any other. Called
// once at start-up.
void treatFileSizeLimitAsDiskFull();

}  // namespace plotkeep::platform
