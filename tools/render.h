// `orvel render`: one audio file through the plug-in, block by block, with the
// transport a host would report, an optional key on the Aux bus, and level
// statistics of what went in and came out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/instance.h"
#include "tools/levels.h"
#include "tools/sound_file.h"

namespace orvel::tool {

struct RenderOptions {
    std::string input, output;
    // --preset and --set, in command-line order.
    struct Setting {
        bool preset;
        std::string text;
    };
    std::vector<Setting> settings;
    std::optional<std::string> sidechain, loadState, saveState, plugin;
    std::optional<SampleFormat> format;
    double tempo = 120;
    int numerator = 4, denominator = 4;
    bool transport = true;
    int block = 512;
    bool doublePrecision = false;
    bool quiet = false;
    bool timing = false;
};

struct RenderTimes {
    double setup = 0;    // loading the module, settings, set-up
    double read = 0;     // decoding input and key
    double process = 0;  // the plug-in's process() calls
    double statistics = 0;
    double write = 0;    // encoding the output and finishing the files
    double total = 0;
};

struct RenderResult {
    LevelSummary levels;
    RenderTimes times;
    int outputFormat = 0;
};

inline constexpr int kMaxBlock = 8192;
// Files shorter than this get no progress bar.
inline constexpr double kProgressMinSeconds = 5.0;

// Usage or I/O failures for bad options and files, plug-in failures for the
// module; the output exists only if this returns.
RenderResult Render(const RenderOptions& options, const NoteSink& note);

// The render command on its arguments (after "render"); returns the exit code.
int RenderCommand(const std::vector<std::string>& args);
RenderOptions ParseRenderOptions(const std::vector<std::string>& args);
extern const char* const kRenderHelp;

// Shared by the commands: "--name VALUE" and "--name=VALUE".
class ArgReader {
public:
    explicit ArgReader(const std::vector<std::string>& args) : args_(args) {}
    // The next argument, or false at the end. `option` is set for "-x"/"--x" forms.
    bool Next();
    bool IsOption() const { return isOption_; }
    const std::string& Name() const { return name_; }  // option name or the positional argument
    // The option's value; usage failure naming `what` is accepted if there is none.
    std::string Value(const std::string& what);
    // Usage failure if the option was given as --name=VALUE but takes none.
    void NoValue();

private:
    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
    bool isOption_ = false, hasInlineValue_ = false, onlyPositional_ = false;
    std::string name_, inlineValue_;
};

}  // namespace orvel::tool
