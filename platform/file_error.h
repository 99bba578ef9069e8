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

    // error: the errno of the call that failed, 0 when the failure is the
    // program's own finding (a pipe given as a source, say).
    FileError(Kind kind, const std::string& what, int error = 0)
        : std::runtime_error(what), kind_(kind), error_(error) {}
    // A failure that is the program's own finding about the file name:
    // "name: finding", with the finding as its reason.
    static FileError finding(Kind kind, const std::string& name, const std::string& words) {
        FileError error(kind, name + ": " + words);
        error.finding_ = words;
        return error;
    }
    // A finding whose message is longer than its reason row: what for the
    // message, reason for the row under it.
    static FileError findingWithReason(Kind kind, const std::string& what,
                                       const std::string& reason) {
        FileError error(kind, what);
        error.finding_ = reason;
        return error;
    }
    Kind kind() const { return kind_; }
    int error() const { return error_; }

    // The system's words for the error ("Permission denied", "Is a
    // directory"), in English whatever the locale, or the program's own
    // finding ("Not a regular file"), cut to one screen row of 40
    // characters; empty for a failure of neither.
    std::string reason() const;

    // The kind for an errno value of a failed open, read or write.
    static Kind kindOf(int error, bool opening);

private:
    Kind kind_;
    int error_;
    std::string finding_;
};

}  // namespace plotkeep::platform
