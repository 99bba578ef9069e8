#pragma once
// The failures of file operations that end an activity. Every file operation
// of the program throws FileError; the shell catches it once, shows its
// message and goes back to the main menu, and the destructors on the way
// close whatever the activity had open.

#include <stdexcept>
#include <string>

namespace plotkeep::platform {

class FileError : public std::runtime_error {
public:
    enum class Kind {
        NotFound,        // a file to read does not exist
        DiskFull,        // no room left while writing
        InvalidName,     // not a name a file can have
        AccessFailed,    // anything else: permissions, a directory, I/O errors
        TargetIsSource,  // the output would overwrite one of the inputs
    };

    FileError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

    // The kind for an errno value of a failed open, read or write.
    static Kind kindOf(int error, bool opening);

private:
    Kind kind_;
};

}  // namespace plotkeep::platform
