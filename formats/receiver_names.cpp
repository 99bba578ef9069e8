#include "formats/receiver_names.h"

#include "platform/file_error.h"

namespace plotkeep::formats {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string_view withoutTrailingBlanks(std::string_view text) {
    std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

// The identifier's characters as a number: blank 0, A-Z 1-26, 0-9 27-36.
std::uint32_t codeOf(std::string_view identifier) {
    std::uint32_t code = 0;
    for (char c : identifier) {
        std::uint32_t digit = c == ' ' ? 0 : c <= '9' ? 27 + static_cast<std::uint32_t>(c - '0')
                                                      : 1 + static_cast<std::uint32_t>(c - 'A');
        code = code * 37 + digit;
    }
    return code;
}

}  // namespace

std::string fittedIdentifier(std::string_view name) {
    std::string identifier;
    for (char c : name) {
        c = upper(c);
        if (isLetterOrDigit(c) || c == ' ') identifier += c;
        if (identifier.size() == kIdentifierLength) break;
    }
    identifier.resize(kIdentifierLength, ' ');
    return identifier;
}

// One blank for each character that cannot stay, however many bytes its
// UTF-8 takes: the bytes that continue a character add nothing.
std::string fittedComment(std::string_view text) {
    std::string comment;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
        c = upper(c);
        comment += isLetterOrDigit(c) || c == ' ' || c == '-' ? c : ' ';
        if (comment.size() == kCommentLength) break;
    }
    comment.resize(kCommentLength, ' ');
    return comment;
}

namespace {

// A name from the file as a terminal can show it: control characters as
// "?", at most 60 bytes of whole UTF-8 characters.
std::string shownName(std::string_view name) {
    constexpr std::size_t kShown = 60;
    std::string shown;
    for (char c : withoutTrailingBlanks(name)) {
        auto byte = static_cast<unsigned char>(c);
        if (shown.size() >= kShown && (byte & 0xC0) != 0x80) return shown + "...";
        shown += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    return shown;
}

}  // namespace

std::string nameChangeNotice(std::string_view from, std::string_view to) {
    return shownName(from) + " -> " + std::string(withoutTrailingBlanks(to));
}

void WaypointNames::tell(std::string_view from, std::string_view to) const {
    if (notice_ && withoutTrailingBlanks(from) != withoutTrailingBlanks(to))
        notice_(nameChangeNotice(from, to));
}

std::optional<std::string> WaypointNames::identifier(std::string_view name,
                                                     std::uint64_t place) {
    const std::string fitted = fittedIdentifier(name);
    const std::uint32_t code = codeOf(fitted);
    if (!given_.insert({code, place}).second) return std::nullopt;
    std::string identifier = fitted;
    if (used_.contains(code)) {
        // 1 to 9 in the last character, then 10 to 99 in the last two, and
        // so on; numbers taken by other waypoints are passed over.
        std::uint32_t& number = nextNumber_.try_emplace(code, 1).first->second;
        for (;; ++number) {
            const std::string digits = std::to_string(number);
            if (digits.size() > kIdentifierLength)
                throw platform::FileError(
                    platform::FileError::Kind::AccessFailed,
                    "no identifier left for another waypoint named " + shownName(name));
            identifier = fitted.substr(0, kIdentifierLength - digits.size()) + digits;
            if (!used_.contains(codeOf(identifier))) break;
        }
        ++number;
    }
    used_.insert(codeOf(identifier));
    tell(name, identifier);
    return identifier;
}

std::string WaypointNames::comment(std::string_view text) {
    std::string fitted = fittedComment(text);
    tell(text, fitted);
    return fitted;
}

}  // namespace plotkeep::formats
