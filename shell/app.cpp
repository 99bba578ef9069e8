/*
 * Decides what the user sees when something fails, at two levels. The inner guard ends one menu
 * activity on a file error or an Escape, and the menu loop goes on; the outer one turns what else
 * escapes into a line on the error stream and status 1. The settings are loaded under the inner
 * guard and then handed by reference to the main menu, which shares them with its activities.
 */
#include "shell/app.h"

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/prompt.h"
#include "shell/texts.h"

namespace plotkeep::shell {
namespace {

std::string_view messageOf(platform::FileError::Kind kind) {
    using Kind = platform::FileError::Kind;
    switch (kind) {
        case Kind::NotFound:
            return text::kFileNotFound;
        case Kind::DiskFull:
            return text::kDiskFull;
        case Kind::InvalidName:
            return text::kFilenameNotValid;
        case Kind::TargetIsSource:
            return text::kTargetIsSource;
        case Kind::AccessFailed:
            break;
    }
    return text::kFileAccessError;
}

}  // namespace

std::string commandLineText(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    // An empty or all-blank line gives npos here, and erase(0, npos) then empties it.
    line.erase(0, line.find_first_not_of(' '));
    for (char& c : line)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return line;
}

void runActivity(platform::Console& console, const std::function<void()>& activity) {
    try {
        activity();
    } catch (const platform::FileError& error) {
        console.writeMessage(messageOf(error.kind()));
        // "File access error !" stands for every failure alike; the row
        // below it says which one the system reported.
        if (error.kind() == platform::FileError::Kind::AccessFailed) {
            if (std::string reason = error.reason(); !reason.empty()) console.writeLine(reason);
        }
        console.beep();
        platform::waitForAnyKey(console);
    } catch (const platform::PromptEscaped&) {
        // Escape at a prompt: nothing to say, the main menu comes next.
    }
}

int runGuarded(const std::function<int()>& body, std::ostream& err) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, the base class of
        // bad_alloc, or it would not be reached.
        err << "plotkeep: out of memory\n";
    } catch (const std::exception& error) {
        err << "plotkeep: internal error: " << error.what() << '\n';
    } catch (...) {
        err << "plotkeep: internal error\n";
    }
    return 1;
}

void runProgram(platform::Devices& devices) {
    devices.console.clear();
    formats::Settings settings;
    // The assignment happens after a successful load, so a file error leaves the
    // default-constructed settings and the menu still opens.
    runActivity(devices.console, [&] { settings = formats::loadSettings(); });
    mainMenu(devices, settings);
}

}  // namespace plotkeep::shell
