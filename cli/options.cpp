#include "cli/options.h"

#include <algorithm>
#include <optional>

namespace plotkeep::cli {
namespace {

// Returns a pointer into the caller's table, or nullptr. Names must match in full: "--out" does
// not find "output".
const OptionEntry* findLong(std::span<const OptionEntry> table, std::string_view name) {
    for (const OptionEntry& entry : table)
        if (entry.name == name) return &entry;
    return nullptr;
}

const OptionEntry* findLetter(std::span<const OptionEntry> table, char letter) {
    // Entries without a letter carry 0 and are skipped explicitly, so a zero character cannot
    // match one of them.
    for (const OptionEntry& entry : table)
        if (entry.letter != 0 && entry.letter == letter) return &entry;
    return nullptr;
}

// Whether arg is an option of the table, as "-o", "-ofile", "--output" or
// "--output=x"; "-" and "--" are not.
bool isOption(std::span<const OptionEntry> table, std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    if (arg.starts_with("--"))
        return arg.size() > 2 && findLong(table, arg.substr(2, arg.find('=') - 2)) != nullptr;
    return findLetter(table, arg[1]) != nullptr;
}

[[noreturn]] void unknown(std::string_view command, std::string_view option) {
    throw UsageError(std::string(command) + ": unknown option " + std::string(option) +
                     " (see plotkeep " + std::string(command) + " --help)");
}

}  // namespace

// A flag is stored with an empty value, so presence is judged by the pointer and not by the text.
bool ParsedOptions::has(std::string_view name) const { return value(name) != nullptr; }

const std::string* ParsedOptions::value(std::string_view name) const {
    // The search runs backwards so that the last one given wins: after "-o a -o b" the value is b.
    // The pointer refers into this object and lasts no longer than it does.
    for (auto it = given_.rbegin(); it != given_.rend(); ++it)
        if (it->first == name) return &it->second;
    return nullptr;
}

ParsedOptions parseOptions(std::string_view command, std::span<const OptionEntry> table,
                           std::span<const std::string> args) {
    ParsedOptions parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            parsed.operands_.insert(parsed.operands_.end(), args.begin() + i + 1, args.end());
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            parsed.operands_.push_back(arg);
            continue;
        }
        const OptionEntry* entry = nullptr;
        std::string shown;  // the option as the user wrote it, for messages
        std::optional<std::string> attached;
        if (arg.starts_with("--")) {
            std::size_t equals = arg.find('=');
            shown = arg.substr(0, equals);
            entry = findLong(table, std::string_view(shown).substr(2));
            if (equals != std::string::npos) attached = arg.substr(equals + 1);
        } else {
            shown = arg.substr(0, 2);
            entry = findLetter(table, arg[1]);
            if (arg.size() > 2) attached = arg.substr(2);
        }
        if (entry == nullptr) unknown(command, shown);
        std::string value;
        auto needsValue = [&] {
            return UsageError(std::string(command) + ": " + shown + " needs " +
                              std::string(entry->value));
        };
        if (entry->value.empty()) {
            if (attached) throw UsageError(std::string(command) + ": " + shown + " takes no value");
        } else if (attached) {
            // "--port=" names nothing, as a missing value does.
            if (attached->empty()) throw needsValue();
            value = *attached;
        } else if (i + 1 < args.size() && !isOption(table, args[i + 1])) {
            value = args[++i];
        } else {
            // "--port -o x.gpx": the option that follows is not the value
            // (one that is meant so is given as "--port=-o").
            throw needsValue();
        }
        parsed.given_.emplace_back(entry->name, std::move(value));
    }
    return parsed;
}

namespace {

// An 80-column terminal shows every line whole: a head wider than its
// column stands on a line of its own, and the help (its line breaks taken
// as blanks) is wrapped at blanks.
constexpr std::size_t kLineWidth = 80;
// The convert table's "--aprs-waypoint-char C", with its four leading blanks, is exactly 26 wide
// and still shares its line with the help.
constexpr std::size_t kMaxHeadWidth = 26;

// The help from column indent on, wrapped at blanks into lines that start
// there too.
void appendWrapped(std::string& lines, std::string_view help, std::size_t indent) {
    const std::size_t room = kLineWidth - indent;
    // The first pass runs even for an empty help, so that the head's line still gets its line
    // break.
    for (bool first = true; first || !help.empty(); first = false) {
        if (!first) lines += std::string(indent, ' ');
        std::size_t cut = help.size();
        if (cut > room) {
            // A blank at index room itself is allowed, which lets a line fill the room exactly.
            // With 50 columns, the help of --from is 52 long and is cut at the blank at 41,
            // leaving "extension)" for the next line.
            cut = help.rfind(' ', room);
            // A word longer than the room has no usable blank and is split at the edge; a cut of 0
            // would make no progress.
            if (cut == std::string_view::npos || cut == 0) cut = room;
        }
        lines += std::string(help.substr(0, cut)) + "\n";
        help.remove_prefix(cut);
        while (help.starts_with(' ')) help.remove_prefix(1);
    }
}

}  // namespace

std::string optionLines(std::span<const OptionEntry> table) {
    std::vector<std::string> heads;
    std::size_t width = 0;
    for (const OptionEntry& entry : table) {
        std::string head = entry.letter != 0 ? std::string("-") + entry.letter + ", " : "    ";
        head += "--" + std::string(entry.name);
        if (!entry.value.empty()) head += " " + std::string(entry.value);
        // Overlong heads are left out of the width, so one long option does not push all the help
        // to the right. For the download table the widest is "--model 40|45|75" at 20, so the help
        // starts at column 24.
        if (head.size() <= kMaxHeadWidth) width = std::max(width, head.size());
        heads.push_back(std::move(head));
    }
    const std::size_t indent = 2 + width + 2;
    std::string lines;
    for (std::size_t i = 0; i < table.size(); ++i) {
        lines += "  " + heads[i];
        // Width is the largest head that fits, so just the overlong ones exceed it; their help
        // starts on the next line at the same column.
        if (heads[i].size() > width)
            lines += "\n" + std::string(indent, ' ');
        else
            lines += std::string(width + 2 - heads[i].size(), ' ');
        std::string paragraph(table[i].help);
        std::replace(paragraph.begin(), paragraph.end(), '\n', ' ');
        appendWrapped(lines, paragraph, indent);
    }
    return lines;
}

}  // namespace plotkeep::cli
