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

// The settings file's bytes as they are, line ends included, so that a
// value in quotes over a line end keeps the very bytes it holds. Six fields,
// one a line as the setup menu writes them; the spare lines leave room for
// quoted values that run over line ends. Nothing past them is read, and a
// line is kept up to the longest any file read here may have, so a damaged
// file costs no more memory than a good one. A Ctrl-Z ends the text.
std::string settingsText(platform::InputFile& file) {
    constexpr int kMaxLines = 64;
    std::string text;
    int lines = 0;
    std::size_t lineLength = 0;
    bool afterCr = false;
    char block[4096];
    while (std::size_t got = file.read(block, sizeof block)) {
        for (char c : std::string_view(block, got)) {
            if (afterCr && c == '\n') {  // the LF of a CR LF
                text += c;
                afterCr = false;
                continue;
            }
            afterCr = false;
            if (lines == kMaxLines || c == '\x1a') return text;
            if (c == '\r' || c == '\n') {
                text += c;
                ++lines;
                lineLength = 0;
                afterCr = c == '\r';
            } else if (lineLength < platform::InputFile::kMaxLineLength) {
                text += c;
                ++lineLength;
            }
        }
    }
    return text;
}

}  // namespace

std::string commandLineText(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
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
    runActivity(devices.console, [&] { settings = loadSettings(); });
    mainMenu(devices, settings);
}

formats::Settings loadSettings() {
    platform::InputFile file{std::string(formats::kSettingsFileName)};
    return formats::parseSettings(settingsText(file));
}

void saveSettings(const formats::Settings& settings) {
    platform::OutputFile file{std::string(formats::kSettingsFileName)};
    file.write(formats::settingsFileText(settings));
    file.close();
}

}  // namespace plotkeep::shell
