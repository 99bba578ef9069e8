#pragma once
// Names as the receiver takes them. A waypoint identifier is six
// characters of A-Z, 0-9 and blank; a comment forty of A-Z, 0-9, blank and
// hyphen. Names from elsewhere (a GPX file) are fitted: lower case becomes
// upper case; an identifier drops every other character, a comment turns
// each into a blank; both are cut or padded with blanks to their length.
// Two waypoints whose identifiers come out the same get different ones:
// the last character, or as many as the number needs, replaced by a digit
// ("HOME  ", "HOME 1", "HOME 2"). Every change is told, the original name
// first: "HOME-1 -> HOME1".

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

// Fitted as above, without regard to other names.
std::string fittedIdentifier(std::string_view name);
std::string fittedComment(std::string_view text);

// "HOME-1 -> HOME1": trailing blanks cut from both; the original as it can
// be shown on a terminal (control characters as "?", at most 60 bytes).
std::string nameChangeNotice(std::string_view from, std::string_view to);

// The identifiers of the waypoints of one file, unique among themselves.
class WaypointNames {
public:
    using Notice = std::function<void(const std::string&)>;
    explicit WaypointNames(Notice notice = {}) : notice_(std::move(notice)) {}

    // The identifier of a waypoint named name at place (any number that
    // stands for its position). Nothing when a waypoint of a name that fits
    // the same way was given at the same place before: it is that waypoint
    // again (a route passing a waypoint, a route coming back to its start).
    // Throws FileError when no identifier is left to make of the name.
    std::optional<std::string> identifier(std::string_view name, std::uint64_t place);
    // The comment, fitted; a change is told.
    std::string comment(std::string_view text);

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

    void tell(std::string_view from, std::string_view to) const;

    Notice notice_;
    // Identifiers as numbers: six characters of 37 kinds fit 32 bits.
    std::unordered_set<std::uint32_t> used_;
    std::unordered_set<Key, KeyHash> given_;
    // The next number to try for an identifier that came out taken.
    std::unordered_map<std::uint32_t, std::uint32_t> nextNumber_;
};

}  // namespace plotkeep::formats
