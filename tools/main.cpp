// orvel: loads the Orvel-comp VST 3 module like any host and works with it.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/commands.h"
#include "tools/failure.h"
#include "tools/plot.h"

namespace {

// Goes to stdout when help is asked for and to stderr when no command is given. The command list
// has to stay in step with Dispatch.
const char* const kUsage = R"(usage: orvel COMMAND [options]

Drives the Orvel-comp VST 3 plug-in from the command line, loading the built
module through its entry points like any host.

commands:
  render IN OUT [options]   process an audio file through the plug-in
  info [--plugin PATH]      factory, class, buses and the parameters a host sees
  demo [DIR]                synthesise a test loop, render it three ways,
                            print the summaries (default DIR ./orvel-demo)
  shot OUT.png [options]    draw the editor after playing the loop (.png or .svg)
  presets [--json]          the factory presets and what each sets
  plot curve OUT.png        draw the static transfer curve (.png or .svg)
  --version                 the tool's version

`orvel COMMAND --help` describes a command.

exit codes: 0 done, 2 usage error, 3 file error, 4 plug-in error,
5 some of several inputs failed (orvel render -o)
)";

// Returns the command's own result as the exit code. UsageError must not return, as nothing
// follows it; a new command needs its test here and its name in the message.
int Dispatch(const std::string& command, const std::vector<std::string>& args) {
    using namespace orvel::tool;
    if (command == "render") return RenderCommand(args);
    if (command == "info") return InfoCommand(args);
    if (command == "demo") return DemoCommand(args);
    if (command == "shot") return ShotCommand(args);
    if (command == "presets") return PresetsCommand(args);
    if (command == "plot") return PlotCommand(args);
    UsageError("unknown command " + Quoted(command) +
               "; accepted: render, info, demo, shot, presets, plot (see orvel --help)");
}

// --json among the options: failures are then a JSON document too, for scripts that read only that.
bool WantsJson(const std::vector<std::string>& args) {
    // Looks only at arguments before "--", where options end: "a.wav --json" gives true, "--
    // --json" gives false, because there it is a file name.
    for (const std::string& a : args) {
        if (a == "--") return false;
        if (a == "--json") return true;
    }
    return false;
}

// The plain message goes to stderr in either case, and the JSON document comes in addition. The
// code is handed back so that main can return it directly.
int Fail(const std::string& message, orvel::tool::ExitCode code, bool json) {
    std::fprintf(stderr, "orvel: %s\n", message.c_str());
    if (json) {
        const nlohmann::json j = {{"status", "error"}, {"error", message}, {"exitCode", code}};
        std::fprintf(orvel::tool::FailureJsonStream(), "%s\n", j.dump(2).c_str());
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvel::tool;
    // Declared outside the try block because the handlers below still need it to look for --json.
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.empty()) {
            std::fputs(kUsage, stderr);
            return kExitUsage;
        }
        const std::string command = args[0];
        // From here args holds only what follows the command, which is what the commands expect.
        args.erase(args.begin());
        if (command == "--version" || command == "-V") {
            std::printf("orvel %s\n", ORVEL_VERSION);
            return kExitOk;
        }
        if (command == "--help" || command == "-h" || command == "help") {
            // "orvel help render" runs as "orvel render --help"; further words are dropped.
            if (command == "help" && !args.empty()) return Dispatch(args[0], {"--help"});
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        return Dispatch(command, args);
    } catch (const Failure& f) {
        // Comes before the general handler so that an expected failure keeps its own message and
        // exit code; any other exception is reported as internal.
        return Fail(f.what(), f.code(), WantsJson(args));
    } catch (const std::exception& e) {
        return Fail(std::string("internal error: ") + e.what(), kExitInternal, WantsJson(args));
    }
}
