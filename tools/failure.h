// How the tool ends when something is wrong: an exit code per kind of problem
// and a one-line message for stderr.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace orvel::tool {

enum ExitCode {
    kExitOk = 0,
    kExitInternal = 1,    // a bug of the tool, never an input problem
    kExitUsage = 2,       // command line: options, names, values
    kExitIo = 3,          // files: missing, unreadable, unsupported, not writable
    kExitPlugin = 4,      // the module: not found, not loadable, refuses the set-up
    kExitSomeFailed = 5,  // several inputs, some failed and were skipped, the others rendered
};

class Failure : public std::runtime_error {
public:
    Failure(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

private:
    ExitCode code_;
};

[[noreturn]] inline void UsageError(const std::string& message) { throw Failure(kExitUsage, message); }
[[noreturn]] inline void IoError(const std::string& message) { throw Failure(kExitIo, message); }
[[noreturn]] inline void PluginError(const std::string& message) { throw Failure(kExitPlugin, message); }

// Where a failure's JSON document goes with --json: the summary's stream, which is standard error
// while audio goes to standard output.
inline std::FILE*& FailureJsonStream() {
    static std::FILE* stream = stdout;
    return stream;
}

// "file.wav" with quotes, for messages.
inline std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace orvel::tool
