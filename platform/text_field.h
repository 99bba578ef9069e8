#pragma once
// Text fields as the settings file and the file-name prompts read them:
// blanks in front are skipped; a field that begins with a double quote runs
// to the next double quote (line ends included) and whatever follows the
// closing quote up to the next separator is passed over; any other field
// runs to the next comma or line end and loses its trailing blanks.
// Separators are a comma or a line end (CR LF, CR or LF).

#include <cstddef>
#include <string>
#include <string_view>

namespace plotkeep::platform {

struct TextField {
    std::string value;
    // The field was ended by a comma (outside its quotes).
    bool endedByComma = false;
};

// Reads the field that starts at pos and moves pos past its separator.
TextField readTextField(std::string_view text, std::size_t& pos);

// The form of value that readTextField gives back as value: the value
// itself, or the value in double quotes when bare it would read back
// differently (a comma, a line end, blanks at either end).
std::string quotedIfNeeded(std::string_view value);

}  // namespace plotkeep::platform
