/*
 * Holds the steps the converters share around their own work: asking for the two file names,
 * checking the target against the open sources, joining text parts into a line, and closing with a
 * message and a key. The functions keep no state between calls.
 */
#include "convert/common.h"

#include "convert/texts.h"
#include "platform/prompt.h"

namespace plotkeep::convert {

FileNames askFileNames(platform::Console& console, std::string_view title,
                       std::string_view sourcePrompt, std::string_view targetPrompt) {
    console.clear();
    console.writeLineAt(2, title);
    console.moveTo(6, 1);
    FileNames names;
    names.source = platform::promptLine(console, sourcePrompt);
    console.writeLine();
    names.target = platform::promptLine(console, targetPrompt);
    console.writeLine();
    console.writeLine();
    return names;
}

void refuseTargetThatIsSource(const std::string& target,
                              std::initializer_list<const platform::InputFile*> sources) {
    platform::FileIdentity existing;
    // A target that does not exist yet cannot be a source. Otherwise file identities are compared,
    // not names, so another spelling of the same path is caught too.
    if (!platform::identityOf(target, existing)) return;
    for (const platform::InputFile* source : sources)
        if (source != nullptr && source->identity() == existing)
            throw platform::FileError(platform::FileError::Kind::TargetIsSource,
                                      target + ": is the source file");
}

// Replaces what line held. The length is summed first so that one resize suffices; no part may
// view line itself, since the resize can move or cut its text.
void joinInto(std::string& line, std::initializer_list<std::string_view> parts) {
    std::size_t length = 0;
    for (std::string_view part : parts) length += part.size();
    line.resize(length);
    char* at = line.data();
    // The parts are a few characters each: a plain copy beats a call.
    for (std::string_view part : parts)
        for (char c : part) *at++ = c;
}

void finish(platform::Console& console, int lineEnds, std::string_view message) {
    console.beep();
    for (int i = 0; i < lineEnds; ++i) console.writeLine();
    console.writeMessage(message);
    platform::waitForAnyKey(console);
}

}  // namespace plotkeep::convert
