// `orvel demo`: synthesises the test loop, renders it with the defaults and two
// factory presets, and prints what each did to the levels.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/demo_loop.h"
#include "tools/failure.h"
#include "tools/file_plan.h"
#include "tools/pending_file.h"
#include "tools/render.h"
#include "tools/sound_file.h"

namespace orvel::tool {

namespace fs = std::filesystem;

namespace {

const char* const kDemoDescription = R"(Synthesises a 16-bar loop at 120 BPM (kick, snare, hats, bass; 48 kHz stereo,
the same on every run), writes it to DIR (default ./orvel-demo) as loop.wav,
renders it with the defaults, the "Drum Bus Punch" preset and the "Vocal"
preset, and prints each render's summary (see orvel render --help). Files
of those names already in DIR are replaced only with --overwrite (-y).)";

struct DemoRender {
    const char* label;
    const char* preset;  // null: the defaults
    const char* file;
};

// One table feeds both the overwrite check and the render loop, so a new row is covered by both.
constexpr DemoRender kRenders[] = {
    {"defaults", nullptr, "loop-defaults.wav"},
    {"preset \"Drum Bus Punch\"", "Drum Bus Punch", "loop-drum-bus-punch.wav"},
    {"preset \"Vocal\"", "Vocal", "loop-vocal.wav"},
};

// Interleaves the two channels and writes them as a 24-bit WAV. The commit is the last step, so an
// exception on the way skips it.
void WriteLoop(const fs::path& path) {
    const StereoLoop loop = SynthesiseLoop();
    std::vector<float> interleaved(loop.left.size() * 2);
    for (size_t i = 0; i < loop.left.size(); ++i) {
        // Frame i occupies slots 2i and 2i + 1, so frame 3 sits at 6 (left) and 7 (right).
        interleaved[2 * i] = loop.left[i];
        interleaved[2 * i + 1] = loop.right[i];
    }
    PendingFile pending(path);
    SoundWriter writer(pending, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, kLoopRate);
    // The count is in frames, half the number of floats in the buffer.
    writer.Write(interleaved.data(), static_cast<sf_count_t>(loop.left.size()));
    // The writer works on the pending file, so it is closed before that file is committed.
    writer.Close();
    pending.Commit();
}

}  // namespace

int DemoCommand(const std::vector<std::string>& args) {
    std::optional<std::string> pluginPath, folderArg;
    bool quiet = false, overwrite = false;
    CommandLine line("demo", "demo [DIR] [--plugin PATH] [--quiet] [--overwrite]", kDemoDescription);
    line.app()
        .add_option("--plugin", pluginPath,
                    "another bundle (default: the one built next to the tool, then ~/.vst3/OrvelComp.vst3)")
        ->type_name("PATH");
    line.app().add_flag("-q,--quiet", quiet, "print nothing but errors");
    line.app().add_flag("-y,--overwrite", overwrite, "replace the demo's files if DIR has them");
    // False means the help was printed, which counts as success.
    if (!line.Parse(args)) return kExitOk;
    const std::vector<std::string>& files = line.positional();
    if (files.size() > 1) UsageError("demo takes one folder, got " + Quoted(files[0]) + " and " + Quoted(files[1]));
    if (!files.empty()) folderArg = files[0];
    // The clock starts after parsing, so the reported time covers the synthesis as well as the
    // renders.
    const auto start = std::chrono::steady_clock::now();
    const fs::path folder = folderArg ? fs::path(*folderArg) : fs::path("orvel-demo");
    std::error_code ec;
    // A folder that already exists is no error here; the check below also wants the result to be a
    // folder.
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
        IoError("cannot make folder " + folder.string() + ": " + (ec ? ec.message() : "a file has that name"));

    const fs::path loop = folder / "loop.wav";
    // The loop counts as an output although the renders read it later, because this command
    // creates it. All four files are checked together, so a clash with the last one is found
    // before the first is written.
    std::vector<PlannedFile> outputs = {{loop.string(), "the loop"}};
    for (const DemoRender& d : kRenders) outputs.push_back({(folder / d.file).string(), "the demo render"});
    CheckFilePlan({}, outputs, overwrite);

    // Load the module before writing anything, so a missing build says so first.
    const fs::path bundle = FindBundle(pluginPath);
    WriteLoop(loop);
    if (!quiet)
        std::printf("orvel demo: %d bars at %.0f BPM, %d Hz stereo: %s\n\n", kLoopBars, kLoopTempo, kLoopRate,
                    loop.c_str());

    // Notes go to stderr, which keeps them apart from the summaries on stdout.
    const NoteSink note = [quiet](const std::string& text) {
        if (!quiet) std::fprintf(stderr, "orvel: note: %s\n", text.c_str());
    };
    for (const DemoRender& d : kRenders) {
        // Options are built afresh on each pass, so one preset's settings do not carry over into
        // the next render.
        RenderOptions o;
        o.input = loop.string();
        o.output = (folder / d.file).string();
        o.plugin = bundle.string();
        o.tempo = kLoopTempo;
        o.quiet = quiet;
        o.overwrite = true;  // checked above, with the loop
        // The row without a preset adds no setting and so renders with the plug-in's defaults.
        if (d.preset) o.settings.push_back({true, d.preset});
        const RenderResult result = Render(o, note);
        if (!quiet) std::printf("%s -> %s\n%s\n", d.label, o.output.c_str(), SummaryText(result.levels).c_str());
    }
    if (!quiet) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("done in %.1f s; listen to the WAV files in %s\n", seconds, folder.c_str());
    }
    return kExitOk;
}

}  // namespace orvel::tool
