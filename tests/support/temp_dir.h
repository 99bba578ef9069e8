#pragma once
// A fresh directory for one test, made the current directory while the test
// runs (the program works on names relative to it) and removed afterwards.

#include <filesystem>
#include <string>

namespace plotkeep::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace plotkeep::testing
