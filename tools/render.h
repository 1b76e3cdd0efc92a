// `orvel render`: one audio file through the plug-in, block by block, with the
// transport a host would report, an optional key on the Aux bus, and level
// statistics of what went in and came out.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>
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
    bool overwrite = false;  // OUT may be IN
};

struct RenderTimes {
    double setup = 0;    // loading the module, settings, set-up
    double read = 0;     // decoding input and key
    double process = 0;  // the plug-in's process() calls
    double statistics = 0;
    double write = 0;  // encoding the output and finishing the files
    double total = 0;
};

struct RenderResult {
    LevelSummary levels;
    RenderTimes times;
    int outputFormat = 0;
    nlohmann::json parameters;  // as the render ran, for --json
};

// The summary of a render as JSON.
nlohmann::json RenderJson(const RenderOptions& options, const RenderResult& result);

inline constexpr int kMaxBlock = 8192;
// Files shorter than this get no progress bar.
inline constexpr double kProgressMinSeconds = 5.0;

// Usage or I/O failures for bad options and files, plug-in failures for the
// module; the output exists only if this returns.
RenderResult Render(const RenderOptions& options, const NoteSink& note);

// The render command on its arguments (after "render"); returns the exit code.
int RenderCommand(const std::vector<std::string>& args);

// What the command line asks for: one render, or several into a folder.
struct RenderCommandLine {
    RenderOptions options;  // input and output set for a single render
    std::vector<std::string> inputs;
    std::optional<std::string> outputDir;
    bool json = false;
    bool noTransport = false;
    std::optional<std::string> plot;  // --plot OUT.png
    std::string plotSize;
    bool tempoGiven = false;  // --tempo typed, so bars mean something
};
// Empty if --help was asked for (and printed).
std::optional<RenderCommandLine> ParseRenderOptions(const std::vector<std::string>& args);

}  // namespace orvel::tool
