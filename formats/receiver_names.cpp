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

// The code point of one UTF-8 character of forEachCharacter's bytes; 0
// for a sequence cut short.
char32_t codePointOf(std::string_view bytes) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first < 0x80) return first;
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    if (bytes.size() != length) return 0;
    char32_t code = first & (0x7F >> length);
    for (char c : bytes.substr(1)) code = code << 6 | (static_cast<unsigned char>(c) & 0x3F);
    return code;
}

// Windows-1252 at 80h to 9Fh; 0 where it has no character.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The Windows-1252 byte of a printable character, 0 for one it lacks.
unsigned char windows1252Of(char32_t code) {
    if ((code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code <= 0xFF))
        return static_cast<unsigned char>(code);
    for (std::size_t i = 0; i < std::size(kWindows1252High); ++i)
        if (kWindows1252High[i] != 0 && kWindows1252High[i] == code)
            return static_cast<unsigned char>(0x80 + i);
    return 0;
}

// Calls take(bytes) with each character of text as Windows-1252 takes it:
// its own byte, or the ASCII form of a Latin letter it lacks; empty for a
// character it cannot hold. lossless: whether every character went as it
// is.
template <typename Take>
void forEachWindows1252(std::string_view text, Take take, bool* lossless = nullptr) {
    if (lossless != nullptr) *lossless = true;
    forEachCharacter(text, [&](std::string_view form, std::string_view bytes) {
        if (unsigned char byte = windows1252Of(codePointOf(bytes)); byte != 0) {
            take(std::string(1, static_cast<char>(byte)));
            return;
        }
        if (lossless != nullptr) *lossless = false;
        std::string ascii;
        if (form != bytes)
            for (char c : form)
                if (c >= 0x20 && c < 0x7F) ascii += c;
        take(ascii);
    });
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

// The name as Windows-1252 bytes, and whether it went without a change.
std::string windows1252Text(std::string_view name, bool& lossless) {
    std::string text;
    forEachWindows1252(
        name, [&](const std::string& bytes) { text += bytes; }, &lossless);
    return text;
}

// What a receiver gave (a PCX5 file it filled) may hold blanks between
// its characters; they stay, so that such a file comes back as it was.
bool isReceiverIdentifier(std::string_view name, const NameRules& rules) {
    name = withoutTrailingBlanks(name);
    if (name.empty() || name.front() == ' ') return false;
    if (rules.charset == NameCharset::windows1252) {
        bool lossless = false;
        return windows1252Text(name, lossless).size() <= rules.identifierLength && lossless;
    }
    if (name.size() > rules.identifierLength) return false;
    for (char c : name)
        if (!isIdentifierCharacter(c) && c != ' ') return false;
    return true;
}

// The text as the messages show what the receiver is given: UTF-8.
std::string shownAsSent(std::string_view text, const NameRules& rules) {
    return rules.charset == NameCharset::windows1252 ? utf8OfWindows1252(text) : std::string(text);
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
    std::string identifier;
    if (rules.charset == NameCharset::windows1252) {
        bool lossless = false;
        identifier = windows1252Text(withoutTrailingBlanks(name), lossless);
        identifier.erase(0, identifier.find_first_not_of(' '));
        identifier.resize(length, ' ');
        return identifier;
    }
    if (isReceiverIdentifier(name, rules)) {
        identifier = withoutTrailingBlanks(name);
        identifier.resize(length, ' ');
        return identifier;
    }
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
std::string fittedComment(std::string_view text, std::size_t length, NameCharset charset) {
    std::string comment;
    if (charset == NameCharset::windows1252) {
        forEachWindows1252(text, [&](const std::string& bytes) {
            if (comment.size() < length) comment += bytes.empty() ? " " : bytes;
        });
        comment.resize(length, ' ');
        return comment;
    }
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

std::string utf8OfWindows1252(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        char32_t code = static_cast<unsigned char>(c);
        if (code >= 0x80 && code < 0xA0)
            code = kWindows1252High[code - 0x80] != 0 ? kWindows1252High[code - 0x80] : '?';
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::string nameChangeNotice(std::string_view what, std::string_view from, std::string_view to) {
    const std::string shown = shownName(from);
    to = withoutTrailingBlanks(to);
    return std::string(what) + " " + (shown.empty() ? "(none)" : "\"" + shown + "\"") + " -> " +
           (to.empty() ? "(none)" : std::string(to));
}

void WaypointNames::tell(std::string_view what, std::string_view from, std::string_view to) const {
    if (!notice_) return;
    const std::string shown = shownAsSent(to, rules_);
    if (withoutTrailingBlanks(from) != withoutTrailingBlanks(shown))
        notice_(nameChangeNotice(what, from, shown));
}

void WaypointNames::reserve(std::string_view name, std::optional<std::uint64_t> place) {
    if (isReceiverIdentifier(name, rules_))
        reserved_.try_emplace(fittedIdentifier(name, rules_), place);
}

// A reserved identifier is kept for the name that reserved it, and for a
// name that fits the same way at the same place, which is the same
// waypoint.
bool WaypointNames::mayTake(const std::string& identifier, std::string_view name,
                            std::optional<std::uint64_t> place) const {
    if (used_.contains(identifier)) return false;
    auto reserved = reserved_.find(identifier);
    return reserved == reserved_.end() || isReceiverIdentifier(name, rules_) ||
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
    std::string fitted = fittedComment(text, length, rules_.charset);
    tell(what, text, fitted);
    return fitted;
}

}  // namespace plotkeep::formats
