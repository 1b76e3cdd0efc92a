// orvel shot: the editor as a musician sees it, as PNG or SVG. Unlike the other commands this
// one runs the plug-in in-process, since it draws from the instance's own engine.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "editor/orvel_view.h"
#include "editor/snapshot.h"
#include "plugin/orvel_comp.h"
#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/demo_loop.h"
#include "tools/failure.h"
#include "tools/file_plan.h"
#include "tools/in_process.h"
#include "tools/instance.h"
#include "tools/plot.h"
#include "tools/presets.h"
#include "tools/set_grammar.h"
#include "tools/time_mode_switch.h"

namespace orvel::tool {

using iplug::igraphics::ECairoSurface;
using iplug::igraphics::IGraphicsCairo;
using iplug::igraphics::IRECT;

namespace {

const char* const kShotDescription = R"(Plays the demo loop through a plug-in instance for four bars, so that the meter
and the gain-reduction history hold real values, then draws the editor once and
writes it as PNG or SVG, as the name's extension says. --preset and --set apply in command-line order, with the
grammar of orvel render (see orvel render --help). The editor is drawn by
the tool's own copy of the plug-in, so --plugin is not offered here.)";

}  // namespace

// The instance's parameters as the --set grammar sees them; the id is the index.
static std::vector<ParamDescription> Describe(OrvelComp& plugin) {
    std::vector<ParamDescription> params;
    // The index doubles as the id, so entry i of the result is parameter i of the plug-in, and an
    // index from FindParameter can go straight to GetParam.
    for (int i = 0; i < plugin.NParams(); ++i) params.push_back(iplug::Describe(*plugin.GetParam(i), i));
    return params;
}

// The index of the parameter set.
static std::size_t ApplySet(OrvelComp& plugin, const std::string& assignment, const NoteSink& note) {
    const auto [name, text] = SplitAssignment(assignment);
    const std::vector<ParamDescription> params = Describe(plugin);
    std::size_t index = FindParameter(params, name);
    std::string value = text;
    // When a switch applies, one assignment writes two parameters: kTimeMode takes modeText here,
    // then index and value are redirected to the switch's target, which the code below sets and
    // whose index is returned.
    if (const std::optional<TimeModeSwitch> to = TimeModeSwitchFor(static_cast<int>(index), text)) {
        plugin.GetParam(kTimeMode)->Set(ParseValue(params[kTimeMode], to->modeText, note).position);
        index = static_cast<std::size_t>(to->target);
        note(TimeModeSwitchNote(name, text, *to, params[index].title));
        value = to->value;
    }
    const ParsedValue v = ParseValue(params[index], value, note);
    iplug::IParam& p = *plugin.GetParam(static_cast<int>(index));
    // A list takes the position of the matched entry. Any other parameter takes the plain number,
    // held to its range: with limits of 0 and 10, a plain value of 12 is set as 10.
    if (params[index].isList())
        p.Set(v.position);
    else
        p.Set(std::clamp(v.plain, p.Min(), p.Max()));
    return index;
}

// Replays --set and --preset in the order they were typed, so the later option wins: a --set after
// a preset overrules the preset's row for that parameter, while a --set before it is overwritten
// by that row.
void ApplyInProcessSettings(OrvelComp& plugin, const CommandLine& line, const CLI::Option* setOption,
                            const std::vector<std::string>& sets, const std::vector<std::string>& presets,
                            const NoteSink& note) {
    // The values sit in one vector per option, while line.order() keeps how the two were
    // interleaved. Each cursor pairs the n-th occurrence met in the walk with entry n of its
    // vector, so both vectors need one entry per occurrence.
    std::size_t nextSet = 0, nextPreset = 0;
    // Parameters set by --set so far. A preset's override is noted for these alone; values left by
    // an earlier preset change silently.
    std::set<int> given;
    for (const CLI::Option* option : line.order()) {
        if (option == setOption) {
            given.insert(static_cast<int>(ApplySet(plugin, sets[nextSet++], note)));
        } else if (option->get_name() == "--preset") {
            const int tag = PresetTag(presets[nextPreset++]);
            std::vector<std::string> overridden;
            ApplyPresetRows(
                tag, plugin.GetEdition() == Edition::kPro, [&](int param) { return plugin.GetParam(param)->Value(); },
                [&](int param, double value) {
                    iplug::IParam& p = *plugin.GetParam(param);
                    // The comparison has to come before p.Set(value), which would make both sides
                    // equal. A preset row that repeats the value already set is no override.
                    if (given.count(param) && p.Value() != value) overridden.push_back(p.Name());
                    p.Set(value);
                });
            if (!overridden.empty()) note(PresetOverrideNote(tag, overridden));
        }
    }
}

// Reads and checks the options and the output name first, and only then creates the instance,
// plays the loop and draws, so a mistyped option is reported before the slow work starts.
int ShotCommand(const std::vector<std::string>& args) {
    std::vector<std::string> sets, presets;
    std::optional<std::string> className;
    std::string size, tempoText;
    SnapshotOptions options;
    double tempo = kLoopTempo;
    CommandLine line("shot", "shot OUT.png|OUT.svg [options]", kShotDescription);
    CLI::App& app = line.app();
    const CLI::Option* setOption =
        line.AddList("--set", sets, "a parameter (repeatable): its name and a value", "NAME=VALUE");
    line.AddList("--preset", presets, "a factory preset as the editor's menu applies it", "NAME");
    app.add_flag("--extended", options.extendedEditor,
                 "the extended editor (six models, advanced panel) over the narrow class's parameters; the Pro "
                 "class always shows it");
    AddClassOption(app, className);
    app.add_option("--size", size, "window size in pixels (default 560x588, 560x866 for the Pro class)")
        ->type_name("WxH");
    app.add_option("--tempo", tempoText, "host tempo while the loop plays (default 120; 0: no tempo)")
        ->type_name("BPM");
    std::string scaleText;
    app.add_option("--scale", scaleText,
                   "drawing scale, as a host's screen scale draws it: 0.5 to 4 or 50% to 400% (default 1)")
        ->type_name("0.5-4");
    bool overwrite = false;
    app.add_flag("-y,--overwrite", overwrite, "replace the picture if it exists");
    if (!line.Parse(args)) return kExitOk;
    const Edition edition = EditionNamed(className);
    // Stands before the --size block, so that an explicit size still replaces the Pro height.
    if (edition == Edition::kPro) {
        options.extendedEditor = true;
        options.height = OrvelComp::EditorHeightOf(edition);
    }
    if (!size.empty()) {
        int w = 0, h = 0;
        char tail = 0;
        // The trailing %c catches leftovers: "800x600" converts two items and passes, "800x600px"
        // converts three and "800x" one, and both are refused.
        if (std::sscanf(size.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 100 || h < 100 || w > 8192 || h > 8192)
            UsageError("--size takes WxH between 100x100 and 8192x8192, got " + Quoted(size));
        options.width = w;
        options.height = h;
    }
    if (!tempoText.empty()) {
        char* end = nullptr;
        tempo = std::strtod(tempoText.c_str(), &end);
        // Refuses text without a number, text after the number, and values out of range. The
        // negated form also refuses "nan", which strtod reads and for which both comparisons are
        // false. 0 is accepted.
        if (end == tempoText.c_str() || *end || !(tempo >= 0 && tempo <= 999))
            UsageError("--tempo takes a number of BPM from 0 to 999, got " + Quoted(tempoText));
    }
    double scale = 1;
    if (!scaleText.empty()) {
        // Screen settings say "150%".
        char* end = nullptr;
        scale = std::strtod(scaleText.c_str(), &end);
        // "150%" gives 150 / 100 = 1.5, and end steps over the sign so that the next test finds
        // the end of the text. "%" alone has no number and is still refused there.
        if (end != scaleText.c_str() && *end == '%') scale /= 100, ++end;
        if (end == scaleText.c_str() || *end || !(scale >= 0.5 && scale <= 4))
            UsageError("bad --scale " + Quoted(scaleText) + "; accepted: 0.5 to 4, or 50% to 400%");
    }
    const std::vector<std::string>& files = line.positional();
    if (files.empty()) UsageError("orvel shot needs OUT.png or OUT.svg (see orvel shot --help)");
    if (files.size() > 1) UsageError("one output file only; got " + Quoted(files[0]) + " and " + Quoted(files[1]));
    const std::string out = files[0];
    const ECairoSurface surface = CheckPictureName(out, "the editor");
    CheckFilePlan({}, {{out, "the picture"}}, overwrite);

    InProcessPlugin instance(edition);
    OrvelComp* plugin = &instance.get();
    const NoteSink note = [](const std::string& text) { std::fprintf(stderr, "orvel: note: %s\n", text.c_str()); };
    // The settings go in before the first block, so the meter and the history show the whole loop
    // played with them.
    ApplyInProcessSettings(*plugin, line, setOption, sets, presets, note);

    // Four bars of the loop with the transport running.
    if (plugin->SetupProcessing(kLoopRate, 512) != iplug::IPlug::ESetup::kOk)
        PluginError("the plug-in refused its processing set-up");
    const StereoLoop loop = SynthesiseLoop();
    // At most eight seconds: at 120 BPM in 4/4, four bars are 16 beats of 0.5 s. The length stays
    // the same whatever --tempo says; only the time information below follows it.
    const size_t frames = std::min(loop.left.size(), size_t(kLoopRate) * 8);
    std::vector<float> inL(512), inR(512), outL(512), outR(512);
    // The last two inputs stay null, in keeping with keyConnected being false in the ProcessAudio
    // call.
    void* in[4] = {inL.data(), inR.data(), nullptr, nullptr};
    // The output is overwritten by each block and not read here; the audio is processed for the
    // state it leaves in the engine, which the view draws.
    void* outs[2] = {outL.data(), outR.data()};
    iplug::ITimeInfo time;
    time.mTransportIsRunning = true;
    time.mTempo = tempo;
    time.mNumerator = time.mDenominator = 4;
    for (size_t start = 0; start < frames; start += 512) {
        // The last block is shorter when frames is no multiple of 512.
        const int n = static_cast<int>(std::min<size_t>(512, frames - start));
        std::copy_n(loop.left.begin() + start, n, inL.begin());
        std::copy_n(loop.right.begin() + start, n, inR.begin());
        // Position in quarter notes at the block's start: at 120 BPM, one second in, it is 120 /
        // 60 = 2. With --tempo 0 the position still advances, at kLoopTempo, while mTempo stays 0.
        time.mPPQPos = start * (tempo > 0 ? tempo : kLoopTempo) / (60.0 * kLoopRate);
        plugin->SetTimeInfo(time);
        plugin->ProcessAudio(in, outs, n, /*is64=*/false, /*keyConnected=*/false);
    }

    // The snapshot's own frame, drawn on the surface the name asks for.
    IGraphicsCairo g(options.width, options.height, 60, surface);
    if (!g.SetDrawScale(static_cast<float>(scale)))
        IoError("cannot make a picture that large at --scale " + std::to_string(scale));
    g.LoadFont("Arial", "Arial", false);
    g.LoadFont("Arial-Bold", "Arial", true);
    const IRECT bounds(0, 0, float(g.Width()), float(g.Height()));
    g.AttachControl(new OrvelView(bounds, &plugin->Engine(), plugin, options.extendedEditor));
    g.Draw();
    WritePictureOrFail(g, out);
    return kExitOk;
}

}  // namespace orvel::tool
