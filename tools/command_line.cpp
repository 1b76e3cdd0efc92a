/*
 * Wraps a CLI11 parser for one command, giving it the tool's help layout and its own error
 * wording. Parse gives CLI11 the arguments before "--", turns its exceptions into help output or
 * usage failures, and then sorts what CLI11 left over into unknown options and positional
 * arguments.
 */
#include "tools/command_line.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>

#include "tools/failure.h"

namespace orvel::tool {

namespace {

// The tool's help layout: "usage: orvel ...", the description, the options.
class HelpFormatter : public CLI::Formatter {
public:
    // The 24 columns for option names are also subtracted in kWidth below; change both together.
    explicit HelpFormatter(std::string usage) : usage_(std::move(usage)) { column_width(24); }
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        return make_usage(app, name) + make_description(app) + make_groups(app, mode) + make_footer(app);
    }
    std::string make_usage(const CLI::App*, std::string) const override { return "usage: orvel " + usage_ + "\n"; }
    std::string make_description(const CLI::App* app) const override {
        const std::string d = app->get_description();
        return d.empty() ? "" : "\n" + d + "\n";
    }
    std::string make_positionals(const CLI::App*) const override { return ""; }
    // Descriptions wrapped to an 80-column terminal.
    std::string make_option_desc(const CLI::Option* option) const override {
        constexpr std::size_t kWidth = 80 - 24;
        std::string text, line, word;
        std::istringstream words(option->get_description());
        while (words >> word) {
            // The 1 is the joining space: a line of 50 takes a word of 5 (56 in all), while a word
            // of 6 starts a new line. A word longer than kWidth stays whole on its own line.
            if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
                text += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        return text + line;
    }
    std::string make_footer(const CLI::App* app) const override {
        const std::string f = app->get_footer();
        return f.empty() ? "" : "\n" + f + "\n";
    }

private:
    std::string usage_;
};

}  // namespace

CommandLine::CommandLine(const std::string& command, const std::string& usage, const std::string& description,
                         const std::string& footer)
    : command_(command), app_(description, "orvel " + command) {
    app_.formatter(std::make_shared<HelpFormatter>(usage));
    app_.footer(footer);
    app_.set_help_flag("-h,--help", "this text");
    // Leftovers then land in remaining() instead of raising an error, so Parse can word the
    // complaint itself.
    app_.allow_extras();
    // Options copy these defaults when they are added, so this has to precede them.
    app_.option_defaults()->disable_flag_override();
    // The empty group keeps this entry out of the help.
    app_.add_option("arguments", positional_)->group("");
}

CLI::Option* CommandLine::AddList(const std::string& name, std::vector<std::string>& values, const std::string& help,
                                  const std::string& typeName) {
    // One value per occurrence keeps "--set a=1 in.wav" from swallowing in.wav; TakeAll gathers
    // the values of repeated occurrences.
    return app_.add_option(name, values, help)
        ->type_name(typeName)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

bool CommandLine::Parse(const std::vector<std::string>& args) {
    // "--" ends the options: what follows is names, however they start.
    const auto marker = std::find(args.begin(), args.end(), "--");
    // CLI11 takes a vector from its back, hence the reversal: {"a", "-q", "--", "-x"} gives {"-q",
    // "a"}. Without a marker the whole list is reversed.
    std::vector<std::string> reversed(std::make_reverse_iterator(marker), args.rend());
    try {
        app_.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app_.help().c_str(), stdout);
        return false;
    } catch (const CLI::ParseError& e) {
        const std::string what = e.what();
        std::smatch m;
        // Both patterns depend on CLI11's message text; if that wording changes, the general
        // message below still reports the problem.
        if (std::regex_search(what, m, std::regex("^(\\S+) was given a disallowed flag override")))
            UsageError((m[1].str().rfind('-', 0) == 0 ? "" : "--") + m[1].str() + " takes no value");
        // "--format: 1 required TEXT missing" becomes "--format needs a value: TEXT".
        if (std::regex_search(what, m, std::regex("^(\\S+): \\d+ required (.*) missing")))
            UsageError(m[1].str() + " needs a value: " + m[2].str());
        UsageError(what + " (see orvel " + command_ + " --help)");
    }
    // What no option claimed: "-x" is an option this command does not have,
    // anything else (a lone "-", a negative number) a positional argument.
    for (const std::string& extra : app_.remaining()) {
        if (extra.size() > 1 && extra[0] == '-' && !std::isdigit(static_cast<unsigned char>(extra[1])))
            UsageError("unknown option " + extra.substr(0, extra.find('=')) + " for " + command_ + "; see orvel " +
                       command_ + " --help");
        positional_.push_back(extra);
    }
    // These skip the dash check above, so "-x" after the marker is kept as a name.
    if (marker != args.end()) positional_.insert(positional_.end(), marker + 1, args.end());
    return true;
}

std::vector<const CLI::Option*> CommandLine::order() const {
    // The pointers refer to options owned by app_, so they must not outlive this object.
    std::vector<const CLI::Option*> options;
    for (const CLI::Option* o : app_.parse_order()) options.push_back(o);
    return options;
}

}  // namespace orvel::tool
