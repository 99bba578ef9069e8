#pragma once
// Names as the receiver takes them, for every file that goes to it or
// stands in for what it holds: the PCX5 waypoint files made from GPX and
// the uploads. A waypoint identifier is six characters of A-Z and 0-9,
// padded with blanks; a comment forty (a route's twenty) of A-Z, 0-9,
// blank and hyphen (NameRules holds the lengths, so that a receiver of
// other lengths is a set of rules of its own). An identifier a receiver
// gave may have blanks inside ("A 0"): a name that is one already stays as
// it is. Other names are fitted: a Latin letter with an accent becomes its
// letter without ("München" gives "MUNCHEN", "ß" "SS"), lower case becomes
// upper case; an identifier then drops every other character, blanks too,
// a comment turns each into a blank (a UTF-8 sequence counts once); both
// are cut or padded with blanks to their length.
//
// Within one file or one upload each waypoint has an identifier of its
// own. A name that fits as it is keeps it (once the names of the file are
// reserved, see WaypointNames); a fitted name that comes out as another's
// takes a number in place of its last characters ("HOME", "HOME1",
// "HOME2", ... "HOM10"), passing over the numbers taken or reserved; a
// name with nothing the receiver takes becomes "WPT1", "WPT2", ... Every
// change is told, what changed and the original first:
// `name "Home-1" -> HOME1`, `comment "Café" -> CAFE`, `name (none) -> WPT1`.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace plotkeep::formats {

inline constexpr std::size_t kIdentifierLength = 6;
inline constexpr std::size_t kCommentLength = 40;

// The characters of a receiver's names.
enum class NameCharset {
    // Identifiers A-Z and 0-9, comments also blank and hyphen, lower case
    // made upper case: what the keypads of most receivers type.
    upperAscii,
    // Mixed case in Windows-1252 (the later colour receivers): every
    // character of it but the control characters; the names held as its
    // bytes, never as UTF-8.
    windows1252,
};

// The names of one receiver.
struct NameRules {
    std::size_t identifierLength = kIdentifierLength;
    std::size_t commentLength = kCommentLength;
    NameCharset charset = NameCharset::upperAscii;
};

// The receiver's characters: identifiers take A-Z and 0-9 (blanks only to
// pad them), comments A-Z, 0-9, blank and hyphen.
bool isIdentifierCharacter(char c);
bool isCommentCharacter(char c);

// The text with each Latin letter of U+00C0 to U+017F that has an ASCII
// form in that form ("é" "e", "Æ" "AE"); every other character as it is.
std::string transliterated(std::string_view utf8);

// Fitted as above, without regard to other names. With the Windows-1252
// rules a character of that code page stays as its byte, a Latin letter
// of the table that it lacks becomes its ASCII form ("Ł" "L"), case stays,
// and the rest is dropped (identifiers) or a blank (comments).
std::string fittedIdentifier(std::string_view name, const NameRules& rules = {});
std::string fittedComment(std::string_view text, std::size_t length = kCommentLength,
                          NameCharset charset = NameCharset::upperAscii);

// Windows-1252 bytes as UTF-8 (its five holes as "?"), for the messages.
std::string utf8OfWindows1252(std::string_view bytes);

// `name "HOME-1" -> HOME1`: what is named (name, comment, route name),
// then the original as a terminal can show it (control characters as "?",
// at most 60 bytes) in quotes or "(none)", then the new text; trailing
// blanks cut from both.
std::string nameChangeNotice(std::string_view what, std::string_view from, std::string_view to);

// The identifiers of the waypoints of one file or one upload, unique among
// themselves. Where all names are known before the first is given, each is
// reserved first, in the order they will be given: then a name that fits
// as it is keeps it, whichever comes first in the file.
class WaypointNames {
public:
    using Notice = std::function<void(const std::string&)>;
    explicit WaypointNames(Notice notice = {}, NameRules rules = {})
        : notice_(std::move(notice)), rules_(rules) {}

    // Changes are told through notice from now on (none: not told).
    void tellThrough(Notice notice) { notice_ = std::move(notice); }

    // Keeps the identifier of a name that fits as it is for the first
    // waypoint given it (at place, where that is known).
    void reserve(std::string_view name, std::optional<std::uint64_t> place = std::nullopt);

    struct Named {
        std::string identifier;
        // A waypoint of a name that fits the same way was given at the same
        // place before: it is that waypoint again (a route passing a
        // waypoint, a route coming back to its start), with its identifier.
        bool repeated = false;
    };
    // The identifier of a waypoint named name at place (any number that
    // stands for its position). Throws FileError when no identifier is left
    // to make of the name.
    Named named(std::string_view name, std::uint64_t place);
    // As named(), nothing for a repeated waypoint.
    std::optional<std::string> identifier(std::string_view name, std::uint64_t place);
    // A new identifier whatever came before: each name is another waypoint.
    // Given a place, a later named() of a name that fits the same way at
    // that place is this waypoint.
    std::string newIdentifier(std::string_view name,
                              std::optional<std::uint64_t> place = std::nullopt);
    // The comment, fitted; a change is told as what ("comment", "route
    // name").
    std::string comment(std::string_view text, std::size_t length,
                        std::string_view what = "comment");
    // Of the rules' comment length.
    std::string comment(std::string_view text) {
        return comment(text, rules_.commentLength, "comment");
    }
    const NameRules& rules() const { return rules_; }

private:
    struct Key {
        std::string identifier;
        std::uint64_t place;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<std::string>()(key.identifier) ^
                   std::hash<std::uint64_t>()(key.place * 0x9E3779B97F4A7C15u);
        }
    };

    std::string unique(std::string_view name, const std::string& fitted,
                       std::optional<std::uint64_t> place);
    bool mayTake(const std::string& identifier, std::string_view name,
                 std::optional<std::uint64_t> place) const;
    void tell(std::string_view what, std::string_view from, std::string_view to) const;

    Notice notice_;
    NameRules rules_;
    std::unordered_set<std::string> used_;
    // Identifiers kept for a name that fits as it is, and the place of the
    // waypoint that reserved them, where known.
    std::unordered_map<std::string, std::optional<std::uint64_t>> reserved_;
    std::unordered_map<Key, std::string, KeyHash> given_;
    // The next number to try for an identifier that came out taken.
    std::unordered_map<std::string, std::uint32_t> nextNumber_;
};

}  // namespace plotkeep::formats
