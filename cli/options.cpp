#include "cli/options.h"

#include <algorithm>
#include <optional>

namespace plotkeep::cli {
namespace {

const OptionSpec* findLong(std::span<const OptionSpec> specs, std::string_view name) {
    for (const OptionSpec& spec : specs)
        if (spec.name == name) return &spec;
    return nullptr;
}

const OptionSpec* findLetter(std::span<const OptionSpec> specs, char letter) {
    for (const OptionSpec& spec : specs)
        if (spec.letter != 0 && spec.letter == letter) return &spec;
    return nullptr;
}

[[noreturn]] void unknown(std::string_view command, std::string_view option) {
    throw UsageError(std::string(command) + ": unknown option " + std::string(option) +
                     " (see plotkeep " + std::string(command) + " --help)");
}

}  // namespace

bool ParsedOptions::has(std::string_view name) const { return value(name) != nullptr; }

const std::string* ParsedOptions::value(std::string_view name) const {
    for (auto it = given_.rbegin(); it != given_.rend(); ++it)
        if (it->first == name) return &it->second;
    return nullptr;
}

ParsedOptions parseOptions(std::string_view command, std::span<const OptionSpec> specs,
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
        const OptionSpec* spec = nullptr;
        std::string shown;  // the option as the user wrote it, for messages
        std::optional<std::string> attached;
        if (arg.starts_with("--")) {
            std::size_t equals = arg.find('=');
            shown = arg.substr(0, equals);
            spec = findLong(specs, std::string_view(shown).substr(2));
            if (equals != std::string::npos) attached = arg.substr(equals + 1);
        } else {
            shown = arg.substr(0, 2);
            spec = findLetter(specs, arg[1]);
            if (arg.size() > 2) attached = arg.substr(2);
        }
        if (spec == nullptr) unknown(command, shown);
        std::string value;
        if (spec->value.empty()) {
            if (attached)
                throw UsageError(std::string(command) + ": " + shown + " takes no value");
        } else if (attached) {
            value = *attached;
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            throw UsageError(std::string(command) + ": " + shown + " needs " +
                             std::string(spec->value));
        }
        parsed.given_.emplace_back(spec->name, std::move(value));
    }
    return parsed;
}

std::string optionLines(std::span<const OptionSpec> specs) {
    std::vector<std::string> heads;
    std::size_t width = 0;
    for (const OptionSpec& spec : specs) {
        std::string head = spec.letter != 0 ? std::string("-") + spec.letter + ", " : "    ";
        head += "--" + std::string(spec.name);
        if (!spec.value.empty()) head += " " + std::string(spec.value);
        width = std::max(width, head.size());
        heads.push_back(std::move(head));
    }
    std::string lines;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        std::string_view help = specs[i].help;
        std::string indent(2 + width + 2, ' ');
        lines += "  " + heads[i] + std::string(width + 2 - heads[i].size(), ' ');
        for (std::size_t start = 0;;) {
            std::size_t end = help.find('\n', start);
            lines += std::string(help.substr(start, end - start)) + "\n";
            if (end == std::string_view::npos) break;
            lines += indent;
            start = end + 1;
        }
    }
    return lines;
}

}  // namespace plotkeep::cli
