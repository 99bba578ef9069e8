#include "platform/file_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/file_error.h"

namespace plotkeep::platform {
namespace {

// As many links as the system itself follows before it gives up.
constexpr int kMaxLinks = 40;
// Temporary names tried before a directory counts as one that takes no
// new name. Every name tried in vain is a file there, one of ours (a job
// of -j writing beside the others) or a stale one, so a free name comes
// well before this.
constexpr long kMaxAttempts = 1L << 20;
// Large enough that starting the write-back costs nothing next to writing.
constexpr std::uint64_t kWriteBackStep = 4 << 20;

[[noreturn]] void fail(int error, const std::string& name) {
    throw FileError(FileError::kindOf(error, false), name + ": " + std::strerror(error), error);
}

// The directory part of a path with its slash ("dir/"), or "" for a name in
// the current directory.
std::string directoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path the name finally leads to when each symbolic link in its last
// part is followed; a link that leads nowhere gives the path it names, where
// the new file will then be made.
std::string followLinks(const std::string& name) {
    std::string path = name;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char link[PATH_MAX];
        ssize_t length = ::readlink(path.c_str(), link, sizeof link);
        if (length < 0) fail(errno, name);
        if (static_cast<std::size_t>(length) == sizeof link) fail(ENAMETOOLONG, name);
        std::string next(link, static_cast<std::size_t>(length));
        path = next.starts_with('/') ? next : directoryOf(path) + next;
    }
    fail(ELOOP, name);
}

void clearNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// A decimal number as the program writes one: digits only, no leading zero
// unless it is 0, and no larger than a pid can be.
bool parseNumber(std::string_view text, long& value) {
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= INT_MAX;
}

// The pid in the name of a temporary file of this program,
// ".plotkeep-PID-N.tmp", or 0 when the name is not exactly one.
pid_t writerOfTemporary(std::string_view name) {
    constexpr std::string_view kPrefix = ".plotkeep-";
    constexpr std::string_view kSuffix = ".tmp";
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return 0;
    name = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    std::size_t dash = name.find('-');
    long pid = 0;
    long attempt = 0;
    if (dash == std::string_view::npos || !parseNumber(name.substr(0, dash), pid) || pid <= 0 ||
        !parseNumber(name.substr(dash + 1), attempt))
        return 0;
    return static_cast<pid_t>(pid);
}

// Removes what a run that could not clean up after itself (SIGKILL, a
// power cut) left in the directory: the temporary files of this program
// whose process is gone. Only regular files of this user under exactly that
// name are touched, and only when no process holds the lock that every
// writer keeps on its temporary file: a pid is not proof enough across pid
// namespaces (two containers writing into one shared directory).
void removeAbandonedTemporaries(const std::string& directory) {
    DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr) return;
    const int at = ::dirfd(listing);
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(listing)) {
        const pid_t writer = writerOfTemporary(entry->d_name);
        if (writer == 0 || writer == self) continue;
        if (::kill(writer, 0) == 0 || errno != ESRCH) continue;
        struct stat named {};
        if (::fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode) || named.st_uid != ::geteuid())
            continue;
        int fd =
            ::openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(at, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(listing);
}

// The descriptor of the file a name had when it was opened, closed on the
// way out unless it is kept.
class OpenedFile {
public:
    explicit OpenedFile(int fd) : fd_(fd) {}
    ~OpenedFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The new file is to stand where the old one stood, so it gets what the
// user set on the old one: its permissions, its group where this user may
// give it (a member of the group, or root), and its owner where that can be
// given (root). A file that is more than one name (hard links), or whose
// owner is someone else who cannot be given it, cannot be replaced without
// losing that: it is written in place at the end, into the same file, as cp
// writes an existing target. False then.
bool takeOverAttributes(int fd, const struct stat& old) {
    if (old.st_nlink > 1) return false;
    struct stat made {};
    if (::fstat(fd, &made) != 0) return false;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (made.st_uid != old.st_uid) return false;
        // The group is not ours to give: the new file keeps ours.
    }
    // Set-id bits are left behind, as a write into the old file would drop
    // them too.
    ::fchmod(fd, old.st_mode & 0777);
    return true;
}

}  // namespace

int createOwnTemporary(const std::string& directory, mode_t mode, std::string& name) {
    std::string prefix = directory + ".plotkeep-" + std::to_string(::getpid()) + "-";
    for (long attempt = 0; attempt < kMaxAttempts; ++attempt) {
        std::string candidate = prefix + std::to_string(attempt) + ".tmp";
        int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) {
            name = std::move(candidate);
            // Tells a later run that this file is still being written.
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

std::string directoryOfTarget(const std::string& name) { return directoryOf(followLinks(name)); }

FileTarget::FileTarget(const std::string& name, WriteMode mode) : name_(name) {
    if (name.empty()) throw FileError(FileError::Kind::InvalidName, "empty file name");
    // The name as it stands: what it is, and whether it may be written at
    // all, exactly as opening it to write would find. No open may wait, so a
    // pipe without a reader is refused instead of waited for.
    OpenedFile existing(::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (existing.get() < 0 && errno != ENOENT) fail(errno, name);
    const bool exists = existing.get() >= 0;
    struct stat old {};
    if (exists) {
        if (::fstat(existing.get(), &old) != 0) fail(errno, name);
        if (!S_ISREG(old.st_mode)) {
            fd_ = existing.release();
            clearNonBlocking(fd_);
            return;
        }
    }

    // The opens in place do not wait either, should the name have become a
    // pipe in the meantime.
    finalPath_ = followLinks(name);
    const std::string directory = directoryOf(finalPath_);
    removeAbandonedTemporaries(directory);
    if (mode == WriteMode::direct || mode == WriteMode::append) {
        // Not O_APPEND: a log rewrites its own last bytes (the closing tags
        // of GPX) at their place.
        const int keep = mode == WriteMode::append ? 0 : O_TRUNC;
        fd_ = ::open(finalPath_.c_str(),
                     O_WRONLY | O_CREAT | keep | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd_ < 0) fail(errno, name);
        clearNonBlocking(fd_);
        return;
    }

    // Created exclusively, so no other file is ever taken over: a new file
    // with the mode any new file gets (0666 less the umask), one that
    // replaces a file with no more than that file's permissions until they
    // are set exactly below. Readable too, for the copy of writeInPlace.
    const mode_t createMode = exists ? (old.st_mode & 0777) : 0666;
    fd_ = createOwnTemporary(directory, createMode, temporary_);
    if (fd_ >= 0) {
        if (exists && !takeOverAttributes(fd_, old)) {
            inPlace_ = existing.release();
            clearNonBlocking(inPlace_);
        }
        return;
    }
    // A file the user may write in a directory they may not: it can only
    // be written in place, as it always was.
    int error = errno;
    if (exists && (error == EACCES || error == EPERM)) {
        fd_ = ::open(finalPath_.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ >= 0) {
            clearNonBlocking(fd_);
            return;
        }
    }
    fail(error, name);
}

FileTarget::~FileTarget() {
    if (fd_ >= 0) ::close(fd_);
    if (inPlace_ >= 0) ::close(inPlace_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void FileTarget::abandon(int error) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (inPlace_ >= 0) ::close(inPlace_);
    inPlace_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    fail(error, name_);
}

void FileTarget::written(std::uint64_t end) {
    if (temporary_.empty() || end - writeBackFrom_ < kWriteBackStep) return;
    // Only a start, which waits for nothing; a failure shows in the fsync.
    ::sync_file_range(fd_, static_cast<off_t>(writeBackFrom_),
                      static_cast<off_t>(end - writeBackFrom_), SYNC_FILE_RANGE_WRITE);
    writeBackFrom_ = end;
}

void FileTarget::complete() {
    if (fd_ < 0) return;
    if (temporary_.empty()) {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) fail(errno, name_);
        return;
    }
    if (inPlace_ >= 0) return writeInPlace();
    // Some file systems report a full disk only here, and the data must be
    // on the disk before the name points at it, or a crash could leave an
    // empty file where the old one stood.
    if (::fsync(fd_) != 0) abandon(errno);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) abandon(errno);
    if (::rename(temporary_.c_str(), finalPath_.c_str()) != 0) abandon(errno);
    temporary_.clear();
}

// The complete new bytes go into the old file itself. Until now a failure
// has cost nothing; from the truncation on, one (a full disk) leaves the old
// file cut short, as it would leave cp's target.
void FileTarget::writeInPlace() {
    constexpr std::size_t kChunk = 1 << 20;
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    if (::ftruncate(inPlace_, 0) != 0) abandon(errno);
    for (off_t at = 0;;) {
        ssize_t got = ::pread(fd_, chunk.get(), kChunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) abandon(errno);
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::pwrite(inPlace_, chunk.get() + done,
                                   static_cast<std::size_t>(got - done), at + done);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) abandon(errno);
            done += put;
        }
        at += got;
    }
    if (::fsync(inPlace_) != 0) abandon(errno);
    int fd = std::exchange(inPlace_, -1);
    if (::close(fd) != 0 && errno != EINTR) abandon(errno);
    ::close(std::exchange(fd_, -1));
    ::unlink(temporary_.c_str());
    temporary_.clear();
}

void treatFileSizeLimitAsDiskFull() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace plotkeep::platform
