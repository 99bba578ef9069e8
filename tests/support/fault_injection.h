#pragma once
// What the fault-injection tests share: a file system of their own mounted
// on a directory (a small one that fills up, or a read-only one), and the
// checks that a failure left nothing behind.

#include <filesystem>
#include <string>
#include <vector>

namespace plotkeep::testing {

// A tmpfs mounted on a directory for one test and unmounted afterwards.
// Mounting needs root: without it mounted() is false and the test skips
// itself.
class ScratchMount {
public:
    // Creates the directory when it is missing; size in bytes.
    ScratchMount(const std::filesystem::path& directory, std::size_t size);
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool mounted() const { return mounted_; }
    // From now on nothing can be written on it; false when that failed.
    bool makeReadOnly();
    // Fills it with one file until only about free bytes are left.
    void fillUpTo(std::size_t free);

private:
    std::filesystem::path directory_;
    bool mounted_ = false;
};

// The descriptors this process holds open.
int openDescriptors();

// Every name in the directory, hidden ones included, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& directory);

// Makes a named pipe; throws when that fails.
void makeFifo(const std::filesystem::path& path);

}  // namespace plotkeep::testing
