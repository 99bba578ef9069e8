#pragma once
// The command line's parser: each command has one table of its options, from
// which both its parsing and its usage text are made.
//
// Options may stand before, between and after the operands; a value follows
// its option as the next argument or after "=" ("--to hst", "--to=hst") or,
// for a one-letter option, directly ("-j4"); a next argument that is an
// option of the command is not taken as a value, and an empty value after
// "=" is none. "--" ends the options. A lone "-" is an operand like any
// other name.

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plotkeep::cli {

// What the user asked for cannot be done as asked: exit status 2. The text
// is one line, without the "plotkeep: " in front.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct OptionEntry {
    std::string_view name;   // the long name without its dashes: "from"
    char letter;             // the one-letter name, or 0
    std::string_view value;  // the value's name in the usage; empty for a flag
    std::string_view help;   // what it does; wrapped to the usage's width
};

class ParsedOptions {
public:
    bool has(std::string_view name) const;
    // The value given last, or nullptr.
    const std::string* value(std::string_view name) const;
    const std::vector<std::string>& operands() const { return operands_; }

private:
    friend ParsedOptions parseOptions(std::string_view command, std::span<const OptionEntry> table,
                                      std::span<const std::string> args);
    std::vector<std::pair<std::string, std::string>> given_;
    std::vector<std::string> operands_;
};

// Throws UsageError for an option not in table, a value missing or given
// to a flag.
ParsedOptions parseOptions(std::string_view command, std::span<const OptionEntry> table,
                           std::span<const std::string> args);

// The options' lines of a usage text: "  -o, --output TARGET   help".
std::string optionLines(std::span<const OptionEntry> table);

}  // namespace plotkeep::cli
