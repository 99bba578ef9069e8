#pragma once
// Names as the receiver takes them, for every file that goes to it or
// stands in for what it holds: the PCX5 waypoint files made from GPX and
// the uploads. A waypoint identifier is six characters of A-Z and 0-9,
// padded with blanks; a comment forty (a route's twenty) of A-Z, 0-9,
// blank and hyphen. An identifier a receiver gave may have blanks inside
// ("A 0"): a name that is one already stays as it is. Other names are
// fitted: lower case becomes upper case; an identifier drops every other
// character, blanks too, a comment turns
// each into a blank (a UTF-8 sequence counts once); both are cut or padded
// with blanks to their length. Two waypoints whose identifiers come out
// the same get different ones: a number in place of the last characters
// ("HOME", "HOME1", "HOME2", ... "HOM10"); a name with nothing the
// receiver takes becomes "WPT1", "WPT2", ... Every change is told, the
// original name first: "HOME-1 -> HOME1".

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

// The receiver's characters: identifiers take A-Z and 0-9 (blanks only to
// pad them), comments A-Z, 0-9, blank and hyphen.
bool isIdentifierCharacter(char c);
bool isCommentCharacter(char c);

// Fitted as above, without regard to other names.
std::string fittedIdentifier(std::string_view name);
std::string fittedComment(std::string_view text, std::size_t length = kCommentLength);

// "HOME-1 -> HOME1": trailing blanks cut from both; the original as it can
// be shown on a terminal (control characters as "?", at most 60 bytes).
std::string nameChangeNotice(std::string_view from, std::string_view to);

// The identifiers of the waypoints of one file or one upload, unique among
// themselves.
class WaypointNames {
public:
    using Notice = std::function<void(const std::string&)>;
    explicit WaypointNames(Notice notice = {}) : notice_(std::move(notice)) {}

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
    // A new identifier whatever the place: each name is another waypoint.
    std::string identifier(std::string_view name);
    // The comment, fitted; a change is told.
    std::string comment(std::string_view text, std::size_t length = kCommentLength);

private:
    struct Key {
        std::uint32_t identifier;
        std::uint64_t place;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<std::uint64_t>()(key.place * 0x9E3779B97F4A7C15u ^ key.identifier);
        }
    };

    std::string unique(std::string_view name, const std::string& fitted);
    void tell(std::string_view from, std::string_view to) const;

    Notice notice_;
    // Identifiers as numbers: six characters of 37 kinds fit 32 bits.
    std::unordered_set<std::uint32_t> used_;
    std::unordered_map<Key, std::uint32_t, KeyHash> given_;
    // The next number to try for an identifier that came out taken.
    std::unordered_map<std::uint32_t, std::uint32_t> nextNumber_;
};

}  // namespace plotkeep::formats
