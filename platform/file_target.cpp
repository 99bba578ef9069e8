#include "platform/file_target.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/file_error.h"

namespace plotkeep::platform {
namespace {

// As many links as the system itself follows before it gives up.
constexpr int kMaxLinks = 40;
// Temporary names tried before a crowded directory counts as a failure.
constexpr int kMaxAttempts = 100;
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

}  // namespace

FileTarget::FileTarget(const std::string& name, WriteMode mode) : name_(name) {
    if (name.empty()) throw FileError(FileError::Kind::InvalidName, "empty file name");
    // The name as it stands: what it is, and whether it may be written at
    // all, exactly as opening it to write would find. No open may wait, so a
    // pipe without a reader is refused instead of waited for.
    int existing = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (existing < 0 && errno != ENOENT) fail(errno, name);
    const bool exists = existing >= 0;
    if (exists) {
        struct stat info {};
        if (::fstat(existing, &info) != 0) {
            int error = errno;
            ::close(existing);
            fail(error, name);
        }
        if (!S_ISREG(info.st_mode)) {
            clearNonBlocking(existing);
            fd_ = existing;
            return;
        }
        ::close(existing);
    }

    // The opens in place do not wait either, should the name have become a
    // pipe in the meantime.
    finalPath_ = followLinks(name);
    if (mode == WriteMode::direct) {
        fd_ = ::open(finalPath_.c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd_ < 0) fail(errno, name);
        clearNonBlocking(fd_);
        return;
    }

    // Created exclusively, so no other file is ever taken over, with the
    // mode any new file gets (0666 less the umask).
    std::string directory = directoryOf(finalPath_);
    std::string prefix = directory + ".plotkeep-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        std::string candidate = prefix + std::to_string(attempt) + ".tmp";
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = std::move(candidate);
            return;
        }
        if (errno == EEXIST) continue;
        // A file the user may write in a directory they may not: it can only
        // be written in place, as it always was.
        int error = errno;
        if (exists && (error == EACCES || error == EPERM)) {
            fd_ =
                ::open(finalPath_.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd_ >= 0) {
                clearNonBlocking(fd_);
                return;
            }
        }
        fail(error, name);
    }
    fail(EEXIST, name);
}

FileTarget::~FileTarget() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void FileTarget::abandon(int error) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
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

void treatFileSizeLimitAsDiskFull() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace plotkeep::platform
