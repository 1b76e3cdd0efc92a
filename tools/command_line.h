// Each command's options defined once with CLI11: the parsing and the help text
// come from the same definitions, and CLI11's complaints become the tool's own
// one-line usage failures.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace orvel::tool {

class CommandLine {
public:
    // `usage` follows "usage: orvel " in the help; `description` and `footer`
    // go above and below the generated option list.
    CommandLine(const std::string& command, const std::string& usage, const std::string& description,
                const std::string& footer = "");

    CLI::App& app() { return app_; }
    // A repeatable option taking one value per occurrence.
    CLI::Option* AddList(const std::string& name, std::vector<std::string>& values, const std::string& help,
                         const std::string& typeName);

    // Parses `args`; false if help was asked for (and printed). Usage failure
    // for unknown options, missing values and values given to flags.
    bool Parse(const std::vector<std::string>& args);
    // The arguments that are not options, in order.
    const std::vector<std::string>& positional() const { return positional_; }
    // The options in command-line order (one entry per occurrence).
    std::vector<const CLI::Option*> order() const;

private:
    std::string command_;
    CLI::App app_;
    std::vector<std::string> positional_;
};

}  // namespace orvel::tool
