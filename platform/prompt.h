#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace plotkeep::platform {

inline constexpr std::string_view kRedoFromStart = "Redo from start";

// Thrown by promptLine at Escape: the user leaves the activity before it
// has touched a file. The shell takes it like a file failure, but shows
// nothing, and the main menu draws itself afresh.
struct PromptEscaped {};

// Writes the prompt text and "? ", lets the user type and edit one line
// (Backspace, Delete, Left/Right, Home/End, Ctrl-U empties it; Enter ends
// it) and returns it read as one text field. A line with a comma outside
// double quotes is refused with "Redo from start" and the prompt is written
// again. Escape throws PromptEscaped.
std::string promptLine(Console& console, std::string_view prompt);

}  // namespace plotkeep::platform
