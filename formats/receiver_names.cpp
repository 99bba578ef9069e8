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

// The ASCII form of U+00C0 to U+017F (Latin-1's letters and Latin
// Extended-A), empty where there is none.
constexpr std::string_view kLatinLetters[] = {
    "A", "A", "A",  "A",  "A", "A", "AE", "C",   // À Á Â Ã Ä Å Æ Ç
    "E", "E", "E",  "E",  "I", "I", "I",  "I",   // È É Ê Ë Ì Í Î Ï
    "D", "N", "O",  "O",  "O", "O", "O",  "",    // Ð Ñ Ò Ó Ô Õ Ö ×
    "O", "U", "U",  "U",  "U", "Y", "TH", "ss",  // Ø Ù Ú Û Ü Ý Þ ß
    "a", "a", "a",  "a",  "a", "a", "ae", "c",   // à á â ã ä å æ ç
    "e", "e", "e",  "e",  "i", "i", "i",  "i",   // è é ê ë ì í î ï
    "d", "n", "o",  "o",  "o", "o", "o",  "",    // ð ñ ò ó ô õ ö ÷
    "o", "u", "u",  "u",  "u", "y", "th", "y",   // ø ù ú û ü ý þ ÿ
    "A", "a", "A",  "a",  "A", "a", "C",  "c",   // Ā ā Ă ă Ą ą Ć ć
    "C", "c", "C",  "c",  "C", "c", "D",  "d",   // Ĉ ĉ Ċ ċ Č č Ď ď
    "D", "d", "E",  "e",  "E", "e", "E",  "e",   // Đ đ Ē ē Ĕ ĕ Ė ė
    "E", "e", "E",  "e",  "G", "g", "G",  "g",   // Ę ę Ě ě Ĝ ĝ Ğ ğ
    "G", "g", "G",  "g",  "H", "h", "H",  "h",   // Ġ ġ Ģ ģ Ĥ ĥ Ħ ħ
    "I", "i", "I",  "i",  "I", "i", "I",  "i",   // Ĩ ĩ Ī ī Ĭ ĭ Į į
    "I", "i", "IJ", "ij", "J", "j", "K",  "k",   // İ ı Ĳ ĳ Ĵ ĵ Ķ ķ
    "k", "L", "l",  "L",  "l", "L", "l",  "L",   // ĸ Ĺ ĺ Ļ ļ Ľ ľ Ŀ
    "l", "L", "l",  "N",  "n", "N", "n",  "N",   // ŀ Ł ł Ń ń Ņ ņ Ň
    "n", "n", "N",  "n",  "O", "o", "O",  "o",   // ň ŉ Ŋ ŋ Ō ō Ŏ ŏ
    "O", "o", "OE", "oe", "R", "r", "R",  "r",   // Ő ő Œ œ Ŕ ŕ Ŗ ŗ
    "R", "r", "S",  "s",  "S", "s", "S",  "s",   // Ř ř Ś ś Ŝ ŝ Ş ş
    "S", "s", "T",  "t",  "T", "t", "T",  "t",   // Š š Ţ ţ Ť ť Ŧ ŧ
    "U", "u", "U",  "u",  "U", "u", "U",  "u",   // Ũ ũ Ū ū Ŭ ŭ Ů ů
    "U", "u", "U",  "u",  "W", "w", "Y",  "y",   // Ű ű Ų ų Ŵ ŵ Ŷ ŷ
    "Y", "Z", "z",  "Z",  "z", "Z", "z",  "s",   // Ÿ Ź ź Ż ż Ž ž ſ
};
constexpr char32_t kFirstLatinLetter = 0xC0;

// Calls take(form, bytes) for each character of text: form its ASCII form
// (a byte below 0x80 itself, a Latin letter of the table its letters),
// empty for any other character; bytes the character's own. A byte that
// only continues a UTF-8 sequence, standing alone, is no character.
template <typename Take>
void forEachCharacter(std::string_view text, Take take) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            take(text.substr(i, 1), text.substr(i, 1));
            ++i;
            continue;
        }
        if (byte < 0xC0) {
            ++i;
            continue;
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        std::size_t size = 1;
        while (size < length && i + size < text.size() &&
               (static_cast<unsigned char>(text[i + size]) & 0xC0) == 0x80)
            ++size;
        std::string_view form;
        if (size == 2 && length == 2) {
            const char32_t code = static_cast<char32_t>(byte & 0x1F) << 6 |
                                  (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            if (code >= kFirstLatinLetter && code - kFirstLatinLetter < std::size(kLatinLetters))
                form = kLatinLetters[code - kFirstLatinLetter];
        }
        take(form, text.substr(i, size));
        i += size;
    }
}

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

// What a receiver gave (a PCX5 file it filled) may hold blanks between
// its characters; they stay, so that such a file comes back as it was.
bool isReceiverIdentifier(std::string_view name, std::size_t length) {
    name = withoutTrailingBlanks(name);
    if (name.empty() || name.size() > length || name.front() == ' ') return false;
    for (char c : name)
        if (!isIdentifierCharacter(c) && c != ' ') return false;
    return true;
}

}  // namespace

bool isIdentifierCharacter(char c) { return isLetterOrDigit(c); }

bool isCommentCharacter(char c) { return isLetterOrDigit(c) || c == ' ' || c == '-'; }

std::string transliterated(std::string_view utf8) {
    std::string text;
    forEachCharacter(utf8, [&](std::string_view form, std::string_view bytes) {
        text += form.empty() ? bytes : form;
    });
    return text;
}

std::string fittedIdentifier(std::string_view name, const NameRules& rules) {
    const std::size_t length = rules.identifierLength;
    if (isReceiverIdentifier(name, length)) {
        std::string identifier(withoutTrailingBlanks(name));
        identifier.resize(length, ' ');
        return identifier;
    }
    std::string identifier;
    forEachCharacter(name, [&](std::string_view form, std::string_view) {
        for (char c : form) {
            c = upper(c);
            if (isIdentifierCharacter(c) && identifier.size() < length) identifier += c;
        }
    });
    identifier.resize(length, ' ');
    return identifier;
}

// One blank for each character that cannot stay, however many bytes its
// UTF-8 takes.
std::string fittedComment(std::string_view text, std::size_t length) {
    std::string comment;
    forEachCharacter(text, [&](std::string_view form, std::string_view) {
        if (form.empty()) form = " ";
        for (char c : form) {
            c = upper(c);
            if (comment.size() < length) comment += isCommentCharacter(c) ? c : ' ';
        }
    });
    comment.resize(length, ' ');
    return comment;
}

std::string nameChangeNotice(std::string_view what, std::string_view from, std::string_view to) {
    const std::string shown = shownName(from);
    to = withoutTrailingBlanks(to);
    return std::string(what) + " " + (shown.empty() ? "(none)" : "\"" + shown + "\"") + " -> " +
           (to.empty() ? "(none)" : std::string(to));
}

void WaypointNames::tell(std::string_view what, std::string_view from, std::string_view to) const {
    if (notice_ && withoutTrailingBlanks(from) != withoutTrailingBlanks(to))
        notice_(nameChangeNotice(what, from, to));
}

void WaypointNames::reserve(std::string_view name, std::optional<std::uint64_t> place) {
    if (isReceiverIdentifier(name, rules_.identifierLength))
        reserved_.try_emplace(fittedIdentifier(name, rules_), place);
}

// A reserved identifier is kept for the name that reserved it, and for a
// name that fits the same way at the same place, which is the same
// waypoint.
bool WaypointNames::mayTake(const std::string& identifier, std::string_view name,
                            std::optional<std::uint64_t> place) const {
    if (used_.contains(identifier)) return false;
    auto reserved = reserved_.find(identifier);
    return reserved == reserved_.end() || isReceiverIdentifier(name, rules_.identifierLength) ||
           (place && reserved->second == place);
}

std::string WaypointNames::unique(std::string_view name, const std::string& fitted,
                                  std::optional<std::uint64_t> place) {
    const std::size_t length = rules_.identifierLength;
    std::string base(withoutTrailingBlanks(fitted));
    // A name with nothing the receiver takes still needs an identifier.
    const bool blank = base.empty();
    if (blank) base = "WPT";
    std::string identifier = fitted;
    if (blank || !mayTake(fitted, name, place)) {
        // 1 to 9 in the last character, then 10 to 99 in the last two, and
        // so on; numbers taken by other waypoints, or kept for them, are
        // passed over.
        std::uint32_t& number = nextNumber_.try_emplace(base, 1).first->second;
        for (;; ++number) {
            const std::string digits = std::to_string(number);
            if (digits.size() > length)
                throw platform::FileError(
                    platform::FileError::Kind::AccessFailed,
                    "no identifier left for another waypoint named " + shownName(name));
            identifier = base.substr(0, std::min(base.size(), length - digits.size())) + digits;
            identifier.resize(length, ' ');
            if (!used_.contains(identifier) && !reserved_.contains(identifier)) break;
        }
        ++number;
    }
    used_.insert(identifier);
    tell("name", name, identifier);
    return identifier;
}

WaypointNames::Named WaypointNames::named(std::string_view name, std::uint64_t place) {
    const std::string fitted = fittedIdentifier(name, rules_);
    auto [given, fresh] = given_.try_emplace(Key{fitted, place});
    if (!fresh) return {given->second, true};
    given->second = unique(name, fitted, place);
    return {given->second, false};
}

std::optional<std::string> WaypointNames::identifier(std::string_view name, std::uint64_t place) {
    Named result = named(name, place);
    if (result.repeated) return std::nullopt;
    return std::move(result.identifier);
}

std::string WaypointNames::newIdentifier(std::string_view name,
                                         std::optional<std::uint64_t> place) {
    const std::string fitted = fittedIdentifier(name, rules_);
    std::string identifier = unique(name, fitted, place);
    if (place) given_.try_emplace(Key{fitted, *place}, identifier);
    return identifier;
}

std::string WaypointNames::comment(std::string_view text, std::size_t length,
                                   std::string_view what) {
    std::string fitted = fittedComment(text, length);
    tell(what, text, fitted);
    return fitted;
}

}  // namespace plotkeep::formats
