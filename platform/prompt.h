#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace plotkeep::platform {

inline constexpr std::string_view kRedoFromStart = "Redo from start";

// Writes the prompt text and "? ", lets the user type and edit one line
// (Backspace, Delete, Left/Right, Home/End; Enter ends it) and returns it read
// as one text field. A line with a comma outside double quotes is refused
// with "Redo from start" and the prompt is written again.
std::string promptLine(Console& console, std::string_view prompt);

}  // namespace plotkeep::platform
