// `orvel render`: one audio file through the plug-in, block by block, with the
// transport a host would report, an optional key on the Aux bus, and level
// statistics of what went in and came out.
#pragma once

#include "params/parameter_table.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <vector>

#include "tools/instance.h"
#include "tools/levels.h"
#include "tools/quantize.h"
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
    Edition edition = Edition::kNarrow;  // --class
    std::optional<SampleFormat> format;
    std::optional<Dither> dither;     // of PCM outputs; unset: DefaultDither
    std::optional<std::string> type;  // the container's extension, whatever OUT's is
    bool null = false;                // render and measure, write no audio
    int channels = 0;                 // of the output: 1 (the mid) or 2; 0 as the input
    int rate = 0;                     // of the output, converted after processing; 0 as the input
    double tempo = 120;
    int numerator = 4, denominator = 4;
    bool transport = true;
    int block = 512;
    bool doublePrecision = false;
    bool lv2 = false;   // through the LV2 bundle instead of the VST 3 one
    bool clap = false;  // through the CLAP module instead of the VST 3 one
    bool quiet = false;
    // Loudness and true peak cost several times the plug-in's own time: measured only when the
    // summary or --json shows them.
    bool loudness = true;
    bool timing = false;
    bool overwrite = false;  // OUT may exist, or be IN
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
    bool synced = false;        // note values timed by the transport's tempo
    nlohmann::json parameters;  // as the render ran, for --json
};

// The summary of a render as JSON.
nlohmann::json RenderJson(const RenderOptions& options, const RenderResult& result);

inline constexpr int kMaxBlock = 8192;
// Files shorter than this get no progress bar.
inline constexpr double kProgressMinSeconds = 5.0;

// Writes the outputs that go with a render (a plot) once the audio is complete
// but before it is renamed into place; returns the files it wrote, which are
// removed again if the audio cannot be put in place.
using BeforeCommit = std::function<std::vector<std::filesystem::path>(const RenderResult&)>;

// Usage or I/O failures for bad options and files, plug-in failures for the
// module; the outputs exist only if this returns.
RenderResult Render(const RenderOptions& options, const NoteSink& note, const BeforeCommit& beforeCommit = {});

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
    int jobs = 0;             // files rendered at a time; 0: one per core
};
// Empty if --help was asked for (and printed).
std::optional<RenderCommandLine> ParseRenderOptions(const std::vector<std::string>& args);

}  // namespace orvel::tool
