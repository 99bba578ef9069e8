/*
 * Drives a tmpfs through its life with mount calls: the constructor records in mounted_ whether it
 * came up, and the destructor detaches it only then, while the free functions let a test compare
 * descriptors and names before and after a failure.
 */
#include "support/fault_injection.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace plotkeep::testing {

ScratchMount::ScratchMount(const std::filesystem::path& directory, std::size_t size)
    : directory_(directory) {
    std::filesystem::create_directories(directory);
    std::string options = "size=" + std::to_string(size) + ",mode=0755";
    mounted_ = ::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

ScratchMount::~ScratchMount() {
    // MNT_DETACH takes the mount off the tree even while a file on it is still open.
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
}

bool ScratchMount::makeReadOnly() {
    return ::mount("tmpfs", directory_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void ScratchMount::fillUpTo(std::size_t free) {
    struct statvfs info {};
    if (::statvfs(directory_.c_str(), &info) != 0) throw std::runtime_error("statvfs failed");
    std::size_t available = static_cast<std::size_t>(info.f_bavail) * info.f_frsize;
    // Also keeps the unsigned subtraction below from wrapping round.
    if (available <= free) return;
    std::ofstream filler(directory_ / "filler", std::ios::binary);
    filler << std::string(available - free, 'f');
}

int openDescriptors() {
    int count = 0;
    // The iterator's own descriptor on /proc/self/fd is counted too, so compare two results rather
    // than read one as exact.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

std::vector<std::string> namesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void makeFifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
}

}  // namespace plotkeep::testing
