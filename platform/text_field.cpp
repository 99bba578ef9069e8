/*
 * Cuts one field at a time out of a text in memory. The caller holds the position between calls,
 * so repeated calls walk the text from front to end. The quoting function reads its own candidate
 * back through the same reader, so a change to the reading rules carries over to it.
 */
#include "platform/text_field.h"

namespace plotkeep::platform {
namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Moves pos past the separator at pos, if any.
void skipSeparator(std::string_view text, std::size_t& pos, TextField& field) {
    if (pos >= text.size()) return;
    if (text[pos] == ',') {
        field.endedByComma = true;
        ++pos;
    } else if (text[pos] == '\r') {
        ++pos;
        // CR LF is taken as one separator; an LF left behind would read as an extra empty field.
        if (pos < text.size() && text[pos] == '\n') ++pos;
    } else if (text[pos] == '\n') {
        ++pos;
    }
}

}  // namespace

TextField readTextField(std::string_view text, std::size_t& pos) {
    TextField field;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos < text.size() && text[pos] == '"') {
        std::size_t close = text.find('"', pos + 1);
        // An unclosed quote takes the rest of the text, and pos then stops at its end, not beyond.
        if (close == std::string_view::npos) close = text.size();
        field.value = text.substr(pos + 1, close - pos - 1);
        pos = close < text.size() ? close + 1 : close;
        while (pos < text.size() && text[pos] != ',' && !isLineEnd(text[pos])) ++pos;
    } else {
        std::size_t end = pos;
        while (end < text.size() && text[end] != ',' && !isLineEnd(text[end])) ++end;
        std::size_t last = end;
        while (last > pos && text[last - 1] == ' ') --last;
        field.value = text.substr(pos, last - pos);
        pos = end;
    }
    skipSeparator(text, pos, field);
    return field;
}

std::string quotedIfNeeded(std::string_view value) {
    // With "a,b" the reader stops behind the comma, at position 2 of 5, so the value gets quotes.
    std::string line = std::string(value) + "\r\n";
    std::size_t pos = 0;
    TextField bare = readTextField(line, pos);
    if (bare.value == value && pos == line.size()) return std::string(value);
    return '"' + std::string(value) + '"';
}

}  // namespace plotkeep::platform
