/*
 * Carries out the render command, from its arguments to its exit code. ParseRenderOptions turns
 * the arguments into one set of settings, PlanJobs makes one job per input and has the output
 * paths checked, and RunJob calls Render for a job, possibly beside other jobs on other threads.
 * Render opens the input, sets the plug-in up, streams the audio through Process and puts the
 * output files in place last. Inside Process, slot numbers circulate through three queues and so
 * hand fixed buffers from the reader to the plug-in to the writer. RenderCommand prints the
 * results in input order and folds the failures into one exit code.
 */
#include "tools/render.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "dsp/models.h"
#include "framework/bypass_param.h"
#include "host/error.h"
#include "host/process.h"
#include "plugin/parameters.h"
#include "tools/clap_render.h"
#include "tools/command_line.h"
#include "tools/failure.h"
#include "tools/file_plan.h"
#include "tools/lv2_render.h"
#include "tools/pending_file.h"
#include "tools/plot.h"
#include "tools/quantize.h"
#include "tools/resample.h"
#include "vst3/gain_reduction_info.h"
#include "vst3/ptr.h"

namespace orvel::tool {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kRenderUsage =
    "render IN OUT [options]\n       orvel render IN... -o DIR [options]\n       orvel render IN -n [options]";

const char* const kRenderDescription = R"(Processes IN through the plug-in and writes OUT. IN is any file libsndfile
reads (WAV, AIFF, FLAC, ...), mono or stereo; mono feeds both channels. OUT has
IN's channels (for mono IN the mid of the stereo result; --channels 2 keeps
both) at IN's sample rate, or converted to --rate's after the plug-in ran at
IN's; its extension chooses the container (wav, aiff,
flac, ogg, opus, caf, w64, au), and the sample format stays IN's where the
container can hold it, unless --format says otherwise; --type chooses the
container whatever the name. OUT appears only when complete. No output may be
an input or another output of the command (through links too), and a file
that exists is replaced only with --overwrite (-y); both are checked before
any work. With -o DIR every IN is rendered with the same settings to DIR
under its own name (with --type's extension), -j at a time; DIR is made if
missing. An IN that fails is reported and skipped, the others are rendered.
-n renders and prints the summary without writing audio. IN "-" reads
standard input (WAV or AU, which libsndfile reads as a stream); OUT "-"
writes WAV to standard output (its sizes set to the largest, as a pipe needs;
--type au for AU) and sends the summary to standard error.

--load-state applies first, then --preset and --set in command-line order
(a note says when a preset changes what an earlier --set gave); a preset may
be named by a start only it has.
NAME: a parameter's title in any case, without its part in brackets, a word
of it only it has ("link", "slope"), or its id from `orvel info`. VALUE: a
number in its units ("-24", "-24 dB", "50%"); for lists one of its texts,
any case, or an unambiguous start of one ("vca", "dot", "fast1", "h2"), the
number a text stands for ("ratio=8" is 8:1, "oversampling=4" is 4x,
"ratio=inf"), off/on/yes/no/true/false, or "#N" for position N from 0.)";

const char* const kRenderFooter = R"(summary: duration and sample rate; peak and RMS of input and output over
both channels in dBFS; gain reduction (the plug-in's own meter, per block):
average over the whole file, largest, and the share of time it exceeds
1 dB; integrated loudness (LUFS), loudness range (LU) and true peak (dBTP) of
input and output after EBU R 128 (a note if the output's true peak is above
-1 dBTP); clipped output samples; "level change" is the RMS level
difference per 50 ms window with everything the plug-in does (make-up and
Output included): its mean and the window farthest from 0 dB (windows whose
input is below -60 dBFS are skipped).

This edition's analog model adds a noise floor near -116 dBFS and a little
hum, and the soft clip keeps the output at or below 0 dBFS; both are editor
settings the editor does not show, so they keep their defaults.

exit codes: 0 done, 2 usage error, 3 file error, 4 plug-in error, 5 some of
several inputs failed (the others were rendered; when all fail alike, that
failure's code). --json prints one document either way: an object, or with
-o an array, with "status" "ok" or "error" (and "error", "exitCode") per IN;
a failure before any IN is rendered is one object with "status" "error".
"--" ends the options: names after it may start with "-".)";

// Takes a text only when strtol consumes it to the end, so 512 passes while 512x and an empty text
// are refused. The bounds given must fit an int, because the long is narrowed on return.
int ParseInt(const std::string& text, const std::string& option, long low, long high, const std::string& accepted) {
    char* end = nullptr;
    // strtol reports an overflow through errno and never clears it, so a value left by an earlier
    // call would make a good number look bad.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high)
        UsageError("bad " + option + " " + Quoted(text) + "; accepted: " + accepted);
    return static_cast<int>(v);
}

double ParseTempo(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The range test is negated so that NaN fails it too: strtod reads one from the text nan, both
    // comparisons are then false, and the negation refuses it.
    if (text.empty() || *end != '\0' || !(v >= 20 && v <= 999))
        UsageError("bad --tempo " + Quoted(text) + "; accepted: a number of BPM from 20 to 999");
    return v;
}

// Splits at the first slash: 6/8 gives 6 and 8, while 6/8/4 leaves 8/4 for the denominator, which
// ParseInt refuses. An empty part, as in /8, is refused there as well.
void ParseTimeSignature(const std::string& text, RenderOptions& o) {
    const std::string accepted = "N/D with N 1 to 32 and D 1, 2, 4, 8, 16 or 32, e.g. 6/8";
    const auto slash = text.find('/');
    if (slash == std::string::npos) UsageError("bad --time-sig " + Quoted(text) + "; accepted: " + accepted);
    o.numerator = ParseInt(text.substr(0, slash), "--time-sig", 1, 32, accepted);
    o.denominator = ParseInt(text.substr(slash + 1), "--time-sig", 1, 32, accepted);
    // A power of two has a single bit set, and clearing the lowest set bit leaves 0: 8 & 7 is 0,
    // but 6 & 5 is 4, so 6 is refused. ParseInt has already ruled out 0, which would pass this
    // test.
    if ((o.denominator & (o.denominator - 1)) != 0)
        UsageError("bad --time-sig " + Quoted(text) + "; accepted: " + accepted);
}

}  // namespace

// Returns no value when Parse says there is nothing to run, which RenderCommand treats as success.
// Numbers are first read as text and converted after parsing, so that a refusal names the option,
// the text given and what is accepted.
std::optional<RenderCommandLine> ParseRenderOptions(const std::vector<std::string>& args) {
    RenderCommandLine c;
    RenderOptions& o = c.options;
    std::vector<std::string> sets, presets;
    std::string tempo, timeSignature, block, format, dither, pluginFormat;
    std::optional<std::string> className;
    CommandLine line("render", kRenderUsage, kRenderDescription, kRenderFooter);
    CLI::App& app = line.app();
    // Kept so that the loop over order() below can recognise --set by identity.
    const CLI::Option* setOption =
        line.AddList("--set", sets, "a parameter (repeatable): its name and a value", "NAME=VALUE");
    line.AddList("--preset", presets, "a factory preset as the editor's menu applies it (orvel presets lists them)",
                 "NAME");
    app.add_option("--sidechain", o.sidechain,
                   "key signal for the Aux bus, mono or stereo, at IN's sample rate; shorter keys are padded with "
                   "silence; Sidechain Source becomes external unless --set names it")
        ->type_name("FILE");
    app.add_option("--tempo", tempo, "host tempo, 20 to 999 (default 120)")->type_name("BPM");
    app.add_option("--time-sig", timeSignature, "time signature, N 1 to 32, D 1, 2, 4, 8, 16 or 32 (default 4/4)")
        ->type_name("N/D");
    app.add_flag("--no-transport", c.noTransport, "no process context at all; otherwise the transport plays from 0");
    app.add_option("--block", block, "block size, 1 to 8192 (default 512)")->type_name("N");
    app.add_flag("--double", o.doublePrecision, "64-bit processing");
    app.add_option("--format", format, "output samples: float, pcm16 or pcm24")->type_name("F");
    app.add_option("--dither", dither,
                   "before rounding to a PCM file's step: tpdf (triangular noise of two steps' width) or none; "
                   "default tpdf below 24 bits, none from 24 on (the plug-in's own noise lies above that step)")
        ->type_name("D");
    app.add_option("--type", o.type,
                   "the container of every output whatever its name: wav, aiff, flac, ogg, opus, caf, w64, au; "
                   "with -o the outputs are named after it")
        ->type_name("EXT");
    app.add_flag("-n,--null", o.null, "render and print the summary without writing audio (no OUT)");
    app.add_option("--load-state", o.loadState, "the plug-in's saved state (180 bytes) or a .vstpreset of it")
        ->type_name("FILE");
    app.add_option("--save-state", o.saveState, "save the plug-in's state after the render")->type_name("FILE");
    app.add_option("--plugin", o.plugin,
                   "another bundle (default: the one built next to the tool, then ~/.vst3/OrvelComp.vst3; with "
                   "--plugin-format lv2 the OrvelComp.lv2 beside it, with clap the OrvelComp.clap beside it or in "
                   "~/.clap)")
        ->type_name("PATH");
    AddClassOption(app, className);
    app.add_option("--plugin-format", pluginFormat,
                   "the plug-in's format to render through: vst3 (default), lv2 (32-bit only) or clap; the settings "
                   "are read through the VST 3 bundle all the same")
        ->type_name("F");
    app.add_option("-o,--output-dir", c.outputDir, "render every IN to DIR under its own name")->type_name("DIR");
    app.add_flag("-y,--overwrite", o.overwrite,
                 "replace outputs that exist, and OUT when it is IN (each only when complete)");
    std::string jobs, channels, rate;
    app.add_option("--channels", channels, "output channels, 1 or 2 (default: the input's)")->type_name("N");
    app.add_option("--rate", rate,
                   "convert the output to this sample rate after processing (libsoxr, very high quality; default: "
                   "the input's)")
        ->type_name("HZ");
    app.add_option("-j,--jobs", jobs, "with -o, files rendered at a time (default: one per core)")->type_name("N");
    app.add_option("--plot", c.plot, "draw input level, output level and gain reduction over time (.png or .svg)")
        ->type_name("OUT.png");
    app.add_option("--plot-size", c.plotSize, "size of the --plot picture (default 900x520)")->type_name("WxH");
    app.add_flag("--json", c.json, "print the summary as JSON on standard output");
    app.add_flag("--timing", o.timing, "also print the time spent reading, processing, writing");
    app.add_flag("-q,--quiet", o.quiet, "print nothing but errors");
    if (!line.Parse(args)) return std::nullopt;
    // Loudness is shown in the summary and in the JSON, and --json prints even with --quiet. Only
    // a quiet run without JSON can do without the measurement.
    o.loudness = !o.quiet || c.json;

    // --preset and --set in the order typed.
    std::size_t nextSet = 0, nextPreset = 0;
    // CLI11 collects each option's values in a list of its own, which loses their order relative
    // to each other; order() restores it. For --set a=1 --preset P --set b=2 the settings become
    // a=1, P, b=2, with each counter stepping through its own list.
    for (const CLI::Option* option : line.order()) {
        if (option == setOption)
            o.settings.push_back({false, sets[nextSet++]});
        else if (option->get_name() == "--preset")
            o.settings.push_back({true, presets[nextPreset++]});
    }
    if (!tempo.empty()) o.tempo = ParseTempo(tempo);
    // Remembered apart from the value, because a typed 120 and the default 120 are reported
    // differently: the summary marks the default, and the plot gets bars only for a tempo that was
    // given.
    c.tempoGiven = !tempo.empty();
    if (!timeSignature.empty()) ParseTimeSignature(timeSignature, o);
    o.transport = !c.noTransport;
    if (!block.empty()) o.block = ParseInt(block, "--block", 1, kMaxBlock, "a whole number from 1 to 8192");
    if (!channels.empty()) o.channels = ParseInt(channels, "--channels", 1, 2, "1 or 2");
    if (!rate.empty()) o.rate = ParseInt(rate, "--rate", 1000, 1000000, "a whole number of Hz from 1000 to 1000000");
    if (!jobs.empty()) c.jobs = ParseInt(jobs, "--jobs", 1, 256, "a whole number from 1 to 256");
    // Brings the name to the plain form the lookup is asked about, so .FLAC becomes flac. The cast
    // to unsigned char is needed because tolower is undefined for negative values, which bytes
    // beyond ASCII can have.
    if (o.type) {
        for (char& ch : *o.type) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (!o.type->empty() && (*o.type)[0] == '.') o.type->erase(0, 1);
        if (!IsContainerExtension(*o.type))
            UsageError("bad --type " + Quoted(*o.type) + "; accepted: " + ContainerExtensions());
    }
    if (app.count("--format")) {
        o.format = SampleFormatByName(format);
        if (!o.format) UsageError("bad --format " + Quoted(format) + "; accepted: " + kSampleFormatNames);
    }

    o.edition = EditionNamed(className);
    if (app.count("--plugin-format")) {
        if (pluginFormat != "vst3" && pluginFormat != "lv2" && pluginFormat != "clap")
            UsageError("bad --plugin-format " + Quoted(pluginFormat) + "; accepted: vst3, lv2, clap");
        o.lv2 = pluginFormat == "lv2";
        o.clap = pluginFormat == "clap";
        // Process drives LV2 only in its float version, and Render gives the double version no LV2
        // instance, so the pair has to be refused here.
        if (o.lv2 && o.doublePrecision) UsageError("--double: LV2 runs 32-bit samples only; leave out one of them");
    }
    if (app.count("--dither")) {
        o.dither = DitherByName(dither);
        if (!o.dither) UsageError("bad --dither " + Quoted(dither) + "; accepted: " + kDitherNames);
    }

    const std::vector<std::string>& files = line.positional();
    // With audio on standard output, a failure printed there as JSON would land in the audio
    // stream. This comes before the checks below so that their failures already go to standard
    // error.
    if (!c.outputDir && !o.null && files.size() == 2 && IsStandardStream(files[1])) FailureJsonStream() = stderr;
    if (o.null && c.outputDir) UsageError("-n writes no audio; leave out -o DIR");
    // These shape only the written file (the summary's figures are of the signal before them).
    for (const char* name : {"--rate", "--type", "--format", "--dither"})
        if (o.null && app.count(name))
            UsageError(std::string("-n writes no audio, so ") + name + " has nothing to act on; leave it out");
    if (c.outputDir) {
        if (files.empty()) UsageError("render -o DIR needs at least one IN; see orvel render --help");
        // "IN OUT -o DIR" names the output twice; OUT is no input.
        std::error_code ec;
        // Tested for exactly two names: in.wav present and out.wav absent looks like IN OUT typed
        // together with -o. With both missing, or with three or more names, the names are taken as
        // inputs.
        if (files.size() == 2 && fs::exists(files[0], ec) && !fs::exists(files[1], ec))
            UsageError("render takes IN OUT, or IN... -o DIR, not both: " + files[1] +
                       " does not exist, so it is no IN; leave out OUT or -o DIR");
        // Leaves o.input and o.output alone: with -o, PlanJobs fills them for each input, while
        // the other two branches set what they need here.
        c.inputs = files;
    } else if (o.null) {
        if (files.size() != 1)
            UsageError("render -n takes one IN and no OUT, got " + std::to_string(files.size()) + " file name(s)");
        c.inputs = {files[0]};
        o.input = files[0];
    } else {
        if (files.size() != 2)
            UsageError("render needs IN and OUT, got " + std::to_string(files.size()) +
                       " file name(s); see orvel render --help");
        c.inputs = {files[0]};
        o.input = files[0];
        o.output = files[1];
    }
    if (c.outputDir)
        for (const std::string& f : files)
            if (IsStandardStream(f)) UsageError("\"-\" (standard input) renders alone, not with -o DIR");
    if (c.outputDir && c.plot) UsageError("--plot draws one file; render one IN at a time with it");
    // Parsed only to refuse a bad size before any work. The result is dropped, and RunJob parses
    // the text again when it draws.
    if (!c.plotSize.empty()) ParsePlotSize(c.plotSize, "--plot-size");
    if (c.plot) CheckPictureName(*c.plot, "the plot");
    // Counts the inputs instead of asking for -o, so a single IN rendered with -o DIR may still
    // save its state.
    if (c.inputs.size() > 1 && o.saveState) UsageError("--save-state names one file; render one IN at a time with it");
    return c;
}

// ---- Rendering --------------------------------------------------------------

namespace {

// The parameters' values and the bypass flag.
constexpr size_t kStateBytes = kNumParams * sizeof(double) + iplug::BypassParam::kStateBytes;
// Ties the computed size to the 180 bytes that the --load-state help text names. A change in the
// number of parameters stops the build here until both are brought up to date.
static_assert(kStateBytes == 180);

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One line on standard error, redrawn in place. Only the thread that calls the plug-in uses it, so
// its fields need no lock.
class ProgressBar {
public:
    ProgressBar(std::int64_t total, double sampleRate, bool enabled)
        : total_(total), sampleRate_(sampleRate), enabled_(enabled) {}
    // Erases the bar however Process is left, by exception too, so that messages printed
    // afterwards begin on an empty line.
    ~ProgressBar() { Clear(); }

    void Update(std::int64_t done) {
        if (!enabled_) return;
        const auto now = Clock::now();
        // The first call draws at once because drawn_ is still false. After that, calls less than
        // 100 ms after the last drawing are dropped, so small blocks do not flood the terminal.
        if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        drawn_ = true;
        const double fraction = total_ > 0 ? double(done) / double(total_) : 1;
        constexpr int kWidth = 30;
        // Rounded down: at 6 s of 8 s the fraction is 0.75, so 22 of the 30 cells are filled, and
        // the text beside them says 75%.
        const int filled = static_cast<int>(fraction * kWidth);
        std::fprintf(stderr, "\r  [%s%s] %3d%%  %.1f / %.1f s", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '.').c_str(), static_cast<int>(fraction * 100),
                     double(done) / sampleRate_, double(total_) / sampleRate_);
        std::fflush(stderr);
    }
    void Clear() {
        if (!drawn_) return;
        // Goes back to the start of the line and erases to its end, so that a shorter text printed
        // next leaves no remains of the bar.
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        drawn_ = false;
    }

private:
    std::int64_t total_;
    double sampleRate_;
    bool enabled_;
    bool drawn_ = false;
    Clock::time_point last_{};
};

std::vector<std::uint8_t> ReadStateFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) IoError("cannot read state " + path + ": no such file");
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The iterators read the stream's buffer directly and leave its flags as opening set them, so
    // this catches a file that exists but could not be opened.
    if (!file && !file.eof()) IoError("cannot read state " + path);
    return bytes;
}

// The component state a .vstpreset file carries for `classId`: the header
// ("VST3", version, class id, offset of the chunk list) and the list's "Comp"
// chunk. Raw state bytes otherwise, unchanged.
std::vector<std::uint8_t> ComponentState(const std::vector<std::uint8_t>& bytes, const std::string& path,
                                         const std::string& classId) {
    // 48 bytes is the fixed header: 4 for the magic, 4 for the version, 32 for the class id and 8
    // for the list's offset. Shorter data, or data without the magic, goes back as raw state,
    // whose length Render compares with kStateBytes for the edition it knows the size of.
    if (bytes.size() < 48 || std::string(bytes.begin(), bytes.begin() + 4) != "VST3") return bytes;
    // Reads a little-endian number byte by byte, so the result does not depend on the machine's
    // own byte order: the two bytes 0x30 0x00 give 48.
    auto get = [&](std::uint64_t at, int size) {
        std::uint64_t v = 0;
        if (at + size > bytes.size()) IoError("preset " + path + " is cut short");
        for (int i = 0; i < size; ++i) v |= std::uint64_t(bytes[at + i]) << (8 * i);
        return v;
    };
    // The id is stored as 32 characters of text, so it compares directly with the string form of
    // the class id that Render passes in.
    const std::string cid(bytes.begin() + 8, bytes.begin() + 40);
    if (cid != classId)
        IoError("preset " + path + " is for the class " + cid + "; accepted: presets of " + classId +
                " (this plug-in's class)");
    const std::uint64_t list = get(40, 8);
    if (list + 8 > bytes.size() || std::string(bytes.begin() + list, bytes.begin() + list + 4) != "List")
        IoError("preset " + path + " has no chunk list");
    const std::uint64_t count = get(list + 4, 4);
    for (std::uint64_t i = 0; i < count; ++i) {
        // The list opens with 4 bytes of name and 4 of count, followed by entries of 20 bytes:
        // name 4, offset 8, size 8. The entry for i = 2 therefore begins 48 bytes after the start
        // of the list.
        const std::uint64_t entry = list + 8 + i * 20;
        get(entry + 19, 1);  // the whole entry is there
        if (std::string(bytes.begin() + entry, bytes.begin() + entry + 4) != "Comp") continue;
        const std::uint64_t offset = get(entry + 4, 8), size = get(entry + 12, 8);
        if (offset + size > bytes.size()) IoError("preset " + path + " is cut short");
        // The first Comp chunk ends the search; chunks with other names are passed over.
        return {bytes.begin() + offset, bytes.begin() + offset + size};
    }
    IoError("preset " + path + " has no component state");
}

// A note for every setting the command line gave that the other settings keep
// from acting, so that a render identical to the defaults never surprises.
void NoteInertSettings(const Instance& instance, bool transport, const NoteSink& note) {
    // The parameter ids below have a meaning for this plug-in only. Another bundle may use the
    // same numbers for something else.
    if (!instance.isOrvel()) return;
    const host::Plugin& plugin = instance.plugin();
    auto plain = [&](int id) { return plugin.normalizedToPlain(id, plugin.paramNormalized(id)); };
    auto text = [&](int id) { return plugin.paramStringByValue(id, plugin.paramNormalized(id)).value_or("?"); };
    // Sync needs both the mode and a tempo to follow, so with --no-transport this is false even
    // when Time Mode says Sync.
    const bool sync = transport && ModeOf<TimeMode>(plain(kTimeMode)) == TimeMode::kSync;
    const bool opto = ModeOf<Model>(ModelOfType(plain(kType), !instance.isPro())) == Model::kOpto;
    const bool fast = plain(kAttack) < kFirstNoteAttack;
    std::set<vst3::ParamID> said;
    for (const vst3::ParamID id : instance.given()) {
        // A parameter given twice is reported once, with the value it ended up with, since text()
        // asks the plug-in and not the option.
        if (!said.insert(id).second) continue;
        std::string why;
        switch (id) {
            case kAttackMs:
            case kReleaseMs:
                if (sync) why = "Time Mode is Sync and the transport gives a tempo (--set \"time mode=ms\" uses it)";
                break;
            case kAttack:
            case kRelease:
            case kAttackModifier:
            case kReleaseModifier:
                // The first matching test gives the reason, from the widest cause to the
                // narrowest. Without sync all four settings are idle. With it only the attack and
                // its modifier can still be overruled, so kRelease and kReleaseModifier leave the
                // reason empty and get no note.
                if (!sync)
                    why = transport ? "Time Mode is ms" : "without a transport there is no tempo to sync to";
                else if (id == kAttack && fast && opto)
                    why = "Opto has no Fast attacks; it takes 1/1024";
                else if (id == kAttackModifier && fast)
                    why = "the attack is " + text(kAttack) + ", a time of its own";
                break;
            case kAutoRelease:
                if (opto) why = "Type is Opto, whose release is always programme-dependent";
                break;
            case kSidechainHpfSlope:
                if (plain(kSidechainHpf) < 20) why = "the Sidechain HPF is off below 20 Hz";
                break;
            case kOversampling:
            case kHarmonics:
                // Both settings shape what Color adds, so at 0 % there is nothing left for them to
                // change.
                if (plain(kColor) <= 0) why = "Color is 0 %";
                break;
            case kLearnTargetGr: why = "only the editor's Learn uses it"; break;
            default: break;
        }
        if (!why.empty()) {
            // Looked up for the title and the units. If the list has no such id, the note falls
            // back to the bare number and leaves the units out.
            const host::Parameter* p = nullptr;
            for (const host::Parameter& q : instance.parameters())
                if (q.id == id) p = &q;
            note((p ? p->title : std::to_string(id)) + " " + text(static_cast<int>(id)) +
                 (p && !p->units.empty() ? " " + p->units : "") + " has no effect here: " + why);
        }
    }
}

// Block slots travel from the reader to the plug-in to the writer and back:
// a bounded ring of slot numbers per hand-over, filled once, never grown.
class SlotQueue {
public:
    // The capacity must be at least the count of slot numbers in circulation. Push neither waits
    // nor checks for room, and one number too many would overwrite the oldest.
    explicit SlotQueue(std::size_t capacity) : ring_(capacity) {}

    void Push(int slot) {
        {
            std::lock_guard lock(mutex_);
            // After an abort the number is dropped, because Pop hands nothing out any more.
            if (aborted_) return;
            // The place behind the last entry, wrapped round: with 4 places, head_ 3 and size_ 2
            // the new number goes to (3 + 2) % 4 = 1.
            ring_[(head_ + size_) % ring_.size()] = slot;
            ++size_;
        }
        // Signalled after the lock is released, so that the woken thread does not run straight
        // into it. Waking one waiter is enough, since each of the three queues in Process has one
        // consumer.
        changed_.notify_one();
    }
    // The next slot; false once the queue is closed and empty, or aborted.
    bool Pop(int& slot) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return aborted_ || closed_ || size_ > 0; });
        // Closing alone does not end the consumer: what was pushed before is still handed out, and
        // false comes only at size 0. An abort ends it at once and leaves the waiting numbers
        // behind.
        if (aborted_ || size_ == 0) return false;
        slot = ring_[head_];
        head_ = (head_ + 1) % ring_.size();
        --size_;
        return true;
    }
    void Close() { Set(closed_); }
    void Abort() { Set(aborted_); }

private:
    void Set(bool& flag) {
        {
            // The flag changes under the lock because Pop tests it under the same lock. Set
            // outside it, the change could fall between that test and the start of the wait, and
            // the wake-up would be lost.
            std::lock_guard lock(mutex_);
            flag = true;
        }
        changed_.notify_all();
    }

    std::vector<int> ring_;
    std::size_t head_ = 0, size_ = 0;
    bool closed_ = false, aborted_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// Reading, the plug-in and writing run on three threads with a few blocks in
// flight, so a render takes as long as its slowest stage rather than the sum.
// The plug-in is only ever called from this thread; the statistics are taken
// on the writing thread, slot after slot as before (the loudness meters hand
// their share on to threads of their own). The output bytes and the
// statistics are those of doing it all one after the other.
template <class Sample>
LevelSummary Process(Instance& instance, SoundReader& input, SoundReader* key, SoundWriter* writer,
                     Resampler* resampler, Quantizer* quantizer, Lv2Render* lv2, ClapRender* clap,
                     const RenderOptions& o, RenderTimes& times) {
    const int block = o.block;
    const int inChannels = input.channels();
    const int keyChannels = key ? key->channels() : 0;
    const double rate = input.sampleRate();

    // A slot belongs to whoever holds its number. The number is in one queue or with one thread at
    // a time, so the buffers need no lock, and the queue's mutex makes one thread's writes visible
    // to the next.
    struct Slot {
        std::vector<Sample> in, key, out;   // interleaved
        std::vector<double> gainReduction;  // the plug-in's meter after each block
        sf_count_t frames = 0;
    };
    // A slot carries several plug-in blocks, about 8192 frames: each hand-over wakes a thread, and
    // one per block cost more than the plug-in itself at small block sizes.
    constexpr int kSlots = 4;
    // The largest multiple of the block size within 8192, but at least one block: 512 gives 16
    // blocks or 8192 frames, 3000 gives 2 blocks or 6000 frames. It has to be a multiple, or the
    // plug-in would get a short block at the end of every full slot.
    const int slotFrames = std::max(1, 8192 / block) * block;
    std::vector<Slot> slots(kSlots);
    for (Slot& slot : slots) {
        // Sized for two channels whatever the files have; mono input fills only the first half.
        // The output is stereo until the writing thread packs it for a mono file.
        slot.in.resize(static_cast<size_t>(slotFrames) * 2);
        slot.key.resize(static_cast<size_t>(slotFrames) * 2);
        slot.out.resize(static_cast<size_t>(slotFrames) * 2);
        slot.gainReduction.resize(static_cast<size_t>(slotFrames / block));
    }
    // A number goes round from free to toProcess to toWrite and back. With all slots in flight the
    // reader waits in free.Pop, which bounds the memory however slow the later stages are.
    SlotQueue free(kSlots), toProcess(kSlots), toWrite(kSlots);
    for (int i = 0; i < kSlots; ++i) free.Push(i);

    std::mutex failureMutex;
    std::exception_ptr failure;
    // To be called from a catch block, where current_exception has something to return. The first
    // failure is kept and later ones do not replace it. Aborting all three queues wakes whichever
    // threads are waiting, so that each can end.
    auto fail = [&] {
        {
            std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
        free.Abort();
        toProcess.Abort();
        toWrite.Abort();
    };

    const int outChannels = o.channels > 0 ? o.channels : inChannels;
    LevelMeter meter(rate, inChannels, outChannels, o.loudness);
    // The gain reduction a mixer shows, asked of the edit controller as mixers ask it.
    const auto grMeter = vst3::queryAs<vst3::IGainReductionInfo>(instance.plugin().controller());

    std::vector<Sample> quantized;
    // Used only after a rate conversion. Rounding has to follow the conversion, because the filter
    // would move the samples off the grid again. It works on a copy, since the resampler's own
    // buffer is handed over as const.
    auto writeConverted = [&](const std::vector<Sample>& converted, std::size_t frames) {
        const Sample* samples = converted.data();
        if (quantizer) {
            quantized.assign(converted.begin(), converted.begin() + frames * outChannels);
            for (Sample& x : quantized) x = (*quantizer)(x);
            samples = quantized.data();
        }
        writer->Write(samples, static_cast<sf_count_t>(frames));
    };

    // Each counter is written by one thread and read only after the joins, so none needs a lock.
    double readSeconds = 0, writeSeconds = 0, statisticsSeconds = 0;
    std::thread reader([&] {
        try {
            bool keyLeft = key != nullptr;
            int i = 0;
            while (free.Pop(i)) {
                const auto t0 = Clock::now();
                Slot& slot = slots[i];
                slot.frames = input.Read(slot.in.data(), slotFrames);
                // End of the input. The number in hand is not given back, and nothing misses it,
                // as there is no more to read.
                if (slot.frames <= 0) break;
                if (key) {
                    // A key of 10000 frames with slots of 8192 fills the first slot. The second
                    // gets 1808 frames and 6384 of silence, and from then on keyLeft prevents
                    // further reads. The silence also overwrites what a reused slot still holds
                    // from an earlier round.
                    const sf_count_t got = keyLeft ? key->Read(slot.key.data(), slot.frames) : 0;
                    keyLeft = got == slot.frames;
                    std::fill(slot.key.begin() + got * keyChannels, slot.key.begin() + slot.frames * keyChannels,
                              Sample(0));
                }
                readSeconds += Seconds(Clock::now() - t0);
                toProcess.Push(i);
            }
            // Lets the plug-in loop finish the slots still queued and then stop. Without it that
            // loop would wait for ever after the last slot.
            toProcess.Close();
        } catch (...) {
            fail();
        }
    });
    std::thread writing([&] {
        try {
            int i = 0;
            while (toWrite.Pop(i)) {
                Slot& slot = slots[i];
                const auto t0 = Clock::now();
                // On the file's grid before it is measured, unless a rate conversion comes between.
                if (quantizer && !resampler)
                    for (sf_count_t f = 0; f < slot.frames; ++f) {
                        Sample* const frame = slot.out.data() + 2 * f;
                        frame[0] = (*quantizer)(frame[0]);
                        // A mono output holds the same value on both sides. Rounding it once and
                        // copying keeps the sides equal, draws the dither once and counts a
                        // clipped sample once, not twice.
                        frame[1] = outChannels == 1 ? frame[0] : (*quantizer)(frame[1]);
                    }
                // Block by block, as the plug-in saw them: each with the reduction it reported.
                for (sf_count_t at = 0, k = 0; at < slot.frames; at += block, ++k) {
                    // The last block may be short: 1000 frames in blocks of 512 give 512 and 488.
                    // The counter k finds the reduction that the plug-in loop stored for the same
                    // block.
                    const auto n = static_cast<size_t>(std::min<sf_count_t>(block, slot.frames - at));
                    // The CLAP face offers no meter of its own.
                    if ((grMeter && !clap) || lv2)
                        meter.AddGainReduction(slot.gainReduction[static_cast<size_t>(k)], n);
                    // Reads the output as stereo even for a mono file, so it has to come before
                    // the packing below, which destroys that layout.
                    meter.Add(slot.in.data() + at * inChannels, inChannels, slot.out.data() + 2 * at, n);
                }
                const auto t1 = Clock::now();
                if (writer && outChannels == 1) {
                    // Packs in place from front to back. Frame f is read from 2f, which is never
                    // behind the place it is written to, so no value is overwritten before it has
                    // been read.
                    for (sf_count_t f = 0; f < slot.frames; ++f) slot.out[f] = slot.out[2 * f];
                }
                if (writer && resampler) {
                    std::size_t produced = 0;
                    const auto& converted =
                        resampler->Process(slot.out.data(), static_cast<std::size_t>(slot.frames), produced);
                    writeConverted(converted, produced);
                } else if (writer) {
                    writer->Write(slot.out.data(), slot.frames);
                }
                statisticsSeconds += Seconds(t1 - t0);
                writeSeconds += Seconds(Clock::now() - t1);
                // Given back only after the write, because the reader may refill the buffers as
                // soon as the number is in the free queue.
                free.Push(i);
            }
            // What the conversion's filter still holds, unless the render is failing.
            const bool failing = [&] {
                std::lock_guard lock(failureMutex);
                return failure != nullptr;
            }();
            // An abort ends the loop above without an exception on this thread, just as a normal
            // close does, so the failure has to be looked up before the tail is written.
            if (writer && resampler && !failing) {
                const auto t0 = Clock::now();
                // A call without input asks the converter for what is left. The count starts at 1
                // only to enter the loop, which ends with the first call that yields nothing.
                for (std::size_t produced = 1; produced > 0;) {
                    const auto& converted = resampler->Process(static_cast<const Sample*>(nullptr), 0, produced);
                    writeConverted(converted, produced);
                }
                writeSeconds += Seconds(Clock::now() - t0);
            }
        } catch (...) {
            fail();
        }
    });

    host::PlanarBuffer<Sample> in(2, block), keyBuffer(2, block), out(2, block);
    // One block description for the whole file: the buffers never move.
    host::AudioBlock<Sample> b;
    const auto inputBuses = instance.plugin().buses(vst3::kAudio, vst3::kInput).size();
    const auto outputBuses = instance.plugin().buses(vst3::kAudio, vst3::kOutput).size();
    b.inputs.push_back(in.channels());
    // Buses beyond main and Aux, and an Aux without a key, go with no channels.
    for (size_t bus = 1; bus < inputBuses; ++bus)
        b.inputs.push_back(bus == 1 && key ? keyBuffer.channels() : std::vector<Sample*>{});
    b.outputs.push_back(out.channels());
    for (size_t bus = 1; bus < outputBuses; ++bus) b.outputs.push_back({});
    // Carries the settings into the first process call and is cleared after it. The LV2 and CLAP
    // paths do not use it: Render has given them their values before Process runs.
    b.inputChanges = &instance.firstBlockChanges();
    host::Transport transport;
    transport.playing = true;
    transport.tempo = o.tempo;
    transport.timeSignature = host::Transport::TimeSignature{o.numerator, o.denominator};
    // The length of a bar in quarter notes: 4/4 gives 4, 6/8 gives 3.
    const double barQuarters = 4.0 * o.numerator / o.denominator;

    ProgressBar progress(
        input.frames(), rate,
        !o.quiet && !input.streamed() && isatty(STDERR_FILENO) && double(input.frames()) / rate > kProgressMinSeconds);
    std::int64_t position = 0;
    try {
        int i = 0;
        while (toProcess.Pop(i)) {
            Slot& slot = slots[i];
            // The slot in blocks of the block size: the plug-in sees what one read per block gave.
            for (sf_count_t at = 0, k = 0; at < slot.frames; at += block, ++k) {
                const sf_count_t n = std::min<sf_count_t>(block, slot.frames - at);
                const Sample* const slotIn = slot.in.data() + at * inChannels;
                const Sample* const slotKey = slot.key.data() + at * keyChannels;
                const auto t1 = Clock::now();
                for (sf_count_t f = 0; f < n; ++f) {
                    in[0][f] = slotIn[f * inChannels];
                    // Takes the last channel of the frame. For mono the offset is 0, so both sides
                    // get the same sample; for stereo it is 1, the right channel.
                    in[1][f] = slotIn[f * inChannels + (inChannels - 1)];
                }
                if (key)
                    for (sf_count_t f = 0; f < n; ++f) {
                        keyBuffer[0][f] = slotKey[f * keyChannels];
                        keyBuffer[1][f] = slotKey[f * keyChannels + (keyChannels - 1)];
                    }
                b.numSamples = static_cast<vst3::int32>(n);
                if (o.transport) {
                    transport.projectTimeSamples = position;
                    const double quarters = double(position) / rate * o.tempo / 60.0;
                    transport.projectTimeMusic = quarters;
                    // The start of the current bar in quarter notes. At 120 BPM, 48000 Hz and 4/4,
                    // frame 100000 lies at quarter 4.17, so its bar began at 4. The small addend
                    // keeps a quotient that lands a hair below a whole number from falling back a
                    // bar.
                    transport.barPositionMusic = std::floor(quarters / barQuarters + 1e-9) * barQuarters;
                    b.transport = transport;
                }
                // The double version leaves this call out at compile time, since LV2 takes 32-bit
                // samples only.
                if constexpr (std::is_same_v<Sample, float>) {
                    if (lv2) {
                        lv2->Run(b.inputs[0].data(), keyBuffer.channels().data(), b.outputs[0].data(),
                                 static_cast<std::uint32_t>(n));
                        slot.gainReduction[static_cast<size_t>(k)] = lv2->GainReduction();
                    }
                }
                if (clap) {
                    clap->Run<Sample>(b.inputs[0].data(), keyBuffer.channels().data(), b.outputs[0].data(),
                                      static_cast<std::uint32_t>(n));
                } else if (!lv2) {
                    const vst3::tresult r = instance.plugin().process(b);
                    if (r != vst3::kResultOk)
                        PluginError("the plug-in failed to process a block at " + std::to_string(position) + " (" +
                                    host::resultName(r) + ")");
                    b.inputChanges = nullptr;  // the settings travel with the first block only
                    // The interface reports a reduction as a negative number of dB, and the slot
                    // stores it as a positive one. LV2's figure above is stored as it comes.
                    if (grMeter) slot.gainReduction[static_cast<size_t>(k)] = -grMeter->getGainReductionValueInDb();
                }
                Sample* const slotOut = slot.out.data() + 2 * at;
                // For a mono file both sides get the mid, so the slot keeps its stereo layout for
                // the meter: 0.5 and 0.3 give 0.4 on each side.
                if (outChannels == 1)
                    for (sf_count_t f = 0; f < n; ++f)
                        slotOut[2 * f] = slotOut[2 * f + 1] = (out[0][f] + out[1][f]) / 2;
                else
                    for (sf_count_t f = 0; f < n; ++f) {
                        slotOut[2 * f] = out[0][f];
                        slotOut[2 * f + 1] = out[1][f];
                    }
                // Counts frames over the whole file, not the slot, because the transport and the
                // error message above are based on it.
                position += n;
                progress.Update(position);
                times.process += Seconds(Clock::now() - t1);
            }
            toWrite.Push(i);
        }
    } catch (...) {
        // A failure on this thread goes the same way as one on the others: the queues are aborted,
        // so that both threads end and can be joined.
        fail();
    }
    // The writing thread writes what is still queued and then stops. Without this the join below
    // would wait for ever after a render without failures.
    toWrite.Close();
    reader.join();
    writing.join();
    times.read += readSeconds;
    times.write += writeSeconds;
    times.statistics += statisticsSeconds;
    // Rethrown only after both joins, because destroying a thread object that is still joinable
    // ends the program, and both threads use variables of this function.
    if (failure) std::rethrow_exception(failure);
    return meter.Finish();
}

// Temporary files that killed runs left in the folder of `target`: removed where provably stale, else named.
void NoteLeftovers(const fs::path& target, const NoteSink& note) {
    // A bare name such as out.wav has an empty parent path, so the current folder is swept for it.
    const SweptTemporaries swept = SweepTemporaries(target.parent_path().empty() ? "." : target.parent_path());
    for (const fs::path& p : swept.removed) note("removed " + p.string() + ", a temporary file of a killed run");
    for (const fs::path& p : swept.kept)
        note(p.string() +
             " looks like a temporary file of a killed run but is recent; remove it if no orvel is "
             "writing there");
}

}  // namespace

// Renders one input from opening it to committing its outputs. Several calls may run at once with
// options of their own; only the plug-in's set-up is done one at a time. Problems leave as
// exceptions. Named outputs stay pending until the end, so a failure midway puts no partial audio
// under the output's name.
RenderResult Render(const RenderOptions& o, const NoteSink& note, const BeforeCommit& beforeCommit) {
    const auto start = Clock::now();
    RenderResult result;

    SoundReader input(o.input, "input");
    if (input.channels() < 1 || input.channels() > 2)
        IoError("input " + o.input + " has " + std::to_string(input.channels()) +
                " channels; accepted: 1 (mono) or 2 (stereo)");
    std::unique_ptr<SoundReader> key;
    if (o.sidechain) {
        key = std::make_unique<SoundReader>(*o.sidechain, "sidechain");
        if (key->channels() < 1 || key->channels() > 2)
            IoError("sidechain " + *o.sidechain + " has " + std::to_string(key->channels()) +
                    " channels; accepted: 1 (mono) or 2 (stereo)");
        // The key is not converted. Process reads it frame for frame beside the input, so at
        // different rates the two would drift apart.
        if (key->sampleRate() != input.sampleRate())
            IoError("sidechain " + *o.sidechain + " is at " + std::to_string(key->sampleRate()) + " Hz, the input at " +
                    std::to_string(input.sampleRate()) + " Hz; accepted: the input's sample rate");
    }
    const bool toStdout = !o.null && IsStandardStream(o.output);
    if (toStdout && isatty(STDOUT_FILENO))
        UsageError("OUT \"-\" writes audio to standard output, which is a terminal; redirect or pipe it");
    if (std::error_code ec; !o.null && fs::is_directory(o.output, ec))
        IoError("cannot write " + o.output + ": it is a folder");
    // Standard output gets WAV unless --type says otherwise.
    const fs::path named = o.type     ? fs::path("output." + *o.type)
                           : toStdout ? fs::path("stdout.wav")
                                      : fs::path(o.output);
    const int outRate = o.rate > 0 ? o.rate : input.sampleRate();
    if (!o.null) result.outputFormat = OutputFormat(input.format(), named, o.format, outRate, o.rate > 0);
    if (!o.null && !o.format && (input.format() & SF_FORMAT_SUBMASK) != (result.outputFormat & SF_FORMAT_SUBMASK))
        note("the input is " + FormatDescription(input.format()) + "; the output gets " +
             FormatDescription(result.outputFormat) + " (--format chooses)");
    std::optional<std::vector<std::uint8_t>> state;
    // Read before the set-up lock is taken, so that a missing file fails without waiting for other
    // renders. The bytes are interpreted only later, because the class id they are compared with
    // comes from the instance.
    if (o.loadState) state = ReadStateFile(*o.loadState);

    // Loading the module and making an instance one render at a time; the renders themselves run side by side.
    static std::mutex setupMutex;
    std::unique_lock setupLock(setupMutex);
    // The settings are read and resolved by the VST 3 face in either case; through LV2 they then go
    // to its ports as plain values, and --plugin names the LV2 bundle.
    Instance instance(FindBundle(o.lv2 || o.clap ? std::nullopt : o.plugin), o.edition);
    host::Plugin& plugin = instance.plugin();
    if (state) {
        state = ComponentState(*state, *o.loadState, instance.classInfo().cid.toString());
        if (instance.isOrvel() && !instance.isPro() && state->size() != kStateBytes)
            IoError("state " + *o.loadState + " has " + std::to_string(state->size()) +
                    " bytes; accepted: a state saved by --save-state (" + std::to_string(kStateBytes) +
                    " bytes) or a .vstpreset of this plug-in");
        instance.RestoreState(*state);
    }
    // Applied after the state and in the order typed, so a later entry overrides an earlier one,
    // and both override the state.
    for (const RenderOptions::Setting& s : o.settings) {
        if (s.preset)
            instance.ApplyPreset(s.text, note);
        else
            instance.Set(s.text, note);
    }
    if (key) {
        if (plugin.buses(vst3::kAudio, vst3::kInput).size() < 2)
            UsageError("--sidechain: " + instance.classInfo().name + " has no sidechain bus");
        // Giving a key implies that it should be used, but a --set that names this parameter wins,
        // even if it says internal.
        if (instance.isOrvel() && !instance.SetByOption(kSidechainSource))
            instance.SetNormalized(kSidechainSource, 1.0);
        // Done before start(), because a VST 3 host sets the buses up while the component is still
        // inactive.
        plugin.activateBus(vst3::kAudio, vst3::kInput, 1, true);
    } else if (instance.isOrvel() && plugin.paramNormalized(kSidechainSource) >= 0.5) {
        note(
            "Sidechain Source is external and no --sidechain KEY is given: the key is silent, so nothing is "
            "compressed (--sidechain names the key, --set \"sidechain source=internal\" keys on the input)");
    }
    NoteInertSettings(instance, o.transport, note);
    // Decides whether PrintJob mentions the tempo at all, as it has no bearing on the times when
    // they are set in ms.
    result.synced =
        instance.isOrvel() && o.transport &&
        ModeOf<TimeMode>(plugin.normalizedToPlain(kTimeMode, plugin.paramNormalized(kTimeMode))) == TimeMode::kSync;
    const vst3::int32 sampleSize = o.doublePrecision ? vst3::kSample64 : vst3::kSample32;
    if (!plugin.canProcessSampleSize(sampleSize))
        PluginError(instance.classInfo().name + " cannot process " + (o.doublePrecision ? "64" : "32") +
                    "-bit samples");
    if (const vst3::tresult r = plugin.start(input.sampleRate(), o.block, sampleSize); r != vst3::kResultOk)
        PluginError("the plug-in refused to start at " + std::to_string(input.sampleRate()) + " Hz with blocks of " +
                    std::to_string(o.block) + " (" + host::resultName(r) + ")");

    result.parameters = ParametersJson(instance);
    std::optional<Lv2Render> lv2;
    if (o.lv2) {
        if (!instance.isOrvel()) PluginError("--plugin-format lv2 renders Orvel-comp only");
        lv2.emplace(FindLv2Bundle(o.plugin), instance.isPro() ? lv2::kProStereo : lv2::kStereo, input.sampleRate());
        for (const host::Parameter& p : instance.parameters()) {
            const double plain = plugin.normalizedToPlain(p.id, plugin.paramNormalized(p.id));
            // Bypass and LV2's enabled control are opposites: a bypass of 1 makes the comparison
            // false, which disables the plug-in.
            if (p.id == iplug::BypassParam::kId)
                lv2->SetEnabled(plain < 0.5);
            else
                lv2->SetControl(p.id, static_cast<float>(plain));
        }
        lv2->UseKey(key != nullptr);
        if (o.transport) lv2->StartTransport({o.tempo, o.numerator, o.denominator});
    }
    std::optional<ClapRender> clap;
    if (o.clap) {
        if (!instance.isOrvel()) PluginError("--plugin-format clap renders Orvel-comp only");
        clap.emplace(FindClapModule(o.plugin), input.sampleRate(), o.block, instance.isPro());
        // Plain values, as a CLAP host keeps them; Bypass is a parameter like the others.
        for (const host::Parameter& p : instance.parameters())
            clap->SetValue(p.id, plugin.normalizedToPlain(p.id, plugin.paramNormalized(p.id)));
        clap->UseKey(key != nullptr);
        if (o.transport) clap->StartTransport({o.tempo, o.numerator, o.denominator});
    }
    // Released here and not at the end of the function, so that other renders can set up while
    // this one processes. An exception before this point releases it through the destructor.
    setupLock.unlock();

    // Declared before the writer that is built on it, so that on the way out the writer is
    // destroyed first.
    std::optional<PendingFile> pendingOutput;
    std::optional<SoundWriter> writer;
    const int outChannels = o.channels > 0 ? o.channels : input.channels();
    if (outChannels == 1 && !o.null)
        note(
            "the input is mono, so the output is too: the mid of the stereo result ((L+R)/2; --channels 2 keeps both)");
    std::optional<Resampler> resampler;
    // Made only when the rates differ. A --rate equal to the input's leaves the samples
    // unconverted, and Process then rounds them before they are measured.
    if (!o.null && outRate != input.sampleRate()) {
        resampler.emplace(input.sampleRate(), outRate, outChannels, o.doublePrecision);
        note("the plug-in runs at the input's " + std::to_string(input.sampleRate()) +
             " Hz; the output is converted to " + std::to_string(outRate) +
             " Hz after it (the summary's figures are of the signal before)");
    }
    // Runs before this render's own pending files are made below, so that they cannot turn up
    // among the leftovers.
    for (const std::optional<std::string>& target :
         {o.null || toStdout ? std::nullopt : std::optional(o.output), o.saveState})
        if (target) NoteLeftovers(*target, note);
    if (toStdout)
        writer.emplace(result.outputFormat, outChannels, outRate);
    else if (!o.null)
        pendingOutput.emplace(o.output);
    std::optional<PendingFile> pendingState;
    if (o.saveState) pendingState.emplace(*o.saveState);
    if (pendingOutput) writer.emplace(*pendingOutput, result.outputFormat, outChannels, outRate);
    SoundWriter* const out = writer ? &*writer : nullptr;
    // Counted from the top of the function, so in a batch it includes the wait for the set-up
    // lock.
    result.times.setup = Seconds(Clock::now() - start);

    Resampler* const converter = resampler ? &*resampler : nullptr;
    std::optional<Quantizer> quantizer;
    // 0 bits means that there is no grid to round to, and without a writer there is nothing to
    // round for. Without --dither the choice follows the word length: 16 bits get TPDF, 24 bits
    // get none.
    if (const int bits = QuantizedBits(result.outputFormat); writer && bits > 0)
        quantizer.emplace(bits, o.dither.value_or(DefaultDither(bits)));
    Quantizer* const grid = quantizer ? &*quantizer : nullptr;
    result.levels = o.doublePrecision ? Process<double>(instance, input, key.get(), out, converter, grid, nullptr,
                                                        clap ? &*clap : nullptr, o, result.times)
                                      : Process<float>(instance, input, key.get(), out, converter, grid,
                                                       lv2 ? &*lv2 : nullptr, clap ? &*clap : nullptr, o, result.times);
    // Can be told only now, as the count of frames read is final once Process has returned. A
    // short file gives a note and not a failure, and the frames that were there are kept.
    if (!input.streamed() && input.promisedFrames() > input.framesRead()) {
        const auto frames = [&](sf_count_t n) {
            char text[64];
            std::snprintf(text, sizeof text, "%lld frames (%.3f s)", static_cast<long long>(n),
                          double(n) / input.sampleRate());
            return std::string(text);
        };
        note("the input is cut short: its header promises " + frames(input.promisedFrames()) + ", the file holds " +
             frames(input.framesRead()) + "; rendered what it holds");
    }
    // What the file holds: the samples it clipped, not those that only touched full scale.
    if (quantizer) result.levels.clippedOut = quantizer->clipped();
    auto closing = Clock::now();
    // Closed before the commit below, so that the file is complete when it takes its final name.
    if (writer) writer->Close();
    if (pendingState) {
        const auto bytes = instance.State();
        pendingState->Write(std::string(bytes.begin(), bytes.end()));
    }
    // Every output of the render, or none: the plot and the state are put in place while the audio is
    // still pending, and taken back if a later one cannot be, so the audio goes last.
    std::vector<fs::path> written = beforeCommit ? beforeCommit(result) : std::vector<fs::path>{};
    try {
        if (pendingState) {
            pendingState->Commit();
            written.push_back(pendingState->target());
        }
        if (pendingOutput) pendingOutput->Commit();
    } catch (const Failure& f) {
        std::string removed, kept;
        for (const fs::path& p : written) {
            std::error_code ec;
            (fs::remove(p, ec) ? removed : kept) += " " + p.string();
        }
        // Keeps the code of the failed commit, so that the exit code reports the cause. How the
        // removal went is only added to the text.
        throw Failure(f.code(), f.what() + (removed.empty() ? "" : "; removed what went with it:" + removed) +
                                    (kept.empty() ? "" : "; could not remove" + kept));
    }
    result.times.write += Seconds(Clock::now() - closing);
    result.times.total = Seconds(Clock::now() - start);

    if (result.levels.truePeakOut > -1.0)
        note("the output's true peak is " + LoudnessText(result.levels.truePeakOut, "dBTP") +
             ", above -1 dBTP: a lossy encoding or a rate conversion may clip it");
    if (quantizer && quantizer->clipped() > 0)
        note("the " + FormatDescription(result.outputFormat) + " file clips " + std::to_string(quantizer->clipped()) +
             " samples beyond full scale (--format float keeps them)");
    else if (!quantizer && IsIntegerFormat(result.outputFormat) && result.levels.peakOut > 1.0)
        note("the output peaks at " + Dbfs(result.levels.peakOut) + "; the " + FormatDescription(result.outputFormat) +
             " file clips it (--format float keeps it)");
    return result;
}

namespace {

// dBFS, or null for silence.
nlohmann::json DbJson(double linear) {
    // The negated test also turns NaN into null. Other values are rounded to two decimals: 0.5
    // gives 2000 * log10(0.5) = -602.06, then -602, then -6.02.
    if (!(linear > 0)) return nullptr;
    return std::round(2000 * std::log10(linear)) / 100;
}

}  // namespace

nlohmann::json RenderJson(const RenderOptions& o, const RenderResult& r) {
    const LevelSummary& s = r.levels;
    nlohmann::json j;
    j["input"] = o.input;
    j["output"] = o.output;
    j["format"] = FormatDescription(r.outputFormat);
    j["sampleRate"] = s.sampleRate;
    j["frames"] = s.frames;
    j["seconds"] = s.sampleRate > 0 ? double(s.frames) / s.sampleRate : 0.0;
    j["peakDbfs"] = {{"in", DbJson(s.peakIn)}, {"out", DbJson(s.peakOut)}};
    j["rmsDbfs"] = {{"in", DbJson(s.rmsIn)}, {"out", DbJson(s.rmsOut)}};
    // Null and not 0 when no window counted, so that a reader can tell a missing measurement from
    // an unchanged level.
    j["levelChangeDb"] = s.windows > 0 ? nlohmann::json{{"average", s.averageDifferenceDb},
                                                        {"largest", s.largestDifferenceDb},
                                                        {"largestAtSeconds", s.largestAtSeconds},
                                                        {"windows", s.windows}}
                                       : nlohmann::json(nullptr);
    j["gainReductionDb"] = s.hasGainReduction ? nlohmann::json{{"average", s.averageGrDb},
                                                               {"largest", s.largestGrDb},
                                                               {"compressingShare", s.compressingShare}}
                                              : nlohmann::json(nullptr);
    auto finite = [](double v) {
        // JSON has no way to write infinity, so that becomes null, as does a value of -200 or
        // less. Others keep two decimals: -14.236 becomes -14.24.
        return std::isfinite(v) && v > -200 ? nlohmann::json(std::round(v * 100) / 100) : nlohmann::json(nullptr);
    };
    j["loudness"] = {{"integratedLufs", {{"in", finite(s.lufsIn)}, {"out", finite(s.lufsOut)}}},
                     {"rangeLu", {{"in", finite(s.rangeIn)}, {"out", finite(s.rangeOut)}}},
                     {"truePeakDbtp", {{"in", finite(s.truePeakIn)}, {"out", finite(s.truePeakOut)}}}};
    j["clippedSamples"] = s.clippedOut;
    j["parameters"] = r.parameters;
    return j;
}

namespace {

// One input of the command and what became of it.
struct Job {
    // A full copy of the command's options with this input's own paths, so that jobs on different
    // threads share no settings.
    RenderOptions options;
    std::vector<std::string> notes;  // printed with its summary, in input order
    // RunJob sets either this or failure. PrintJob deals with failure and skipped first and only
    // then reads the result without testing it.
    std::optional<RenderResult> result;
    std::optional<Failure> failure;
    bool skipped = false;  // not started: an earlier input's usage error stopped the batch
};

// The outputs of every job against its inputs and each other, before any work.
void CheckJobs(const RenderCommandLine& c, const std::vector<Job>& jobs) {
    std::vector<PlannedFile> inputs, outputs;
    for (const Job& job : jobs) {
        const RenderOptions& o = job.options;
        if (!IsStandardStream(o.input)) inputs.push_back({o.input, "the input"});
        // This input's place in the list, taken before the sidechain and the state are appended
        // and shift the end. It ties the output to its own input; standard input is not in the
        // list, so -1 is passed for it.
        const int input = static_cast<int>(inputs.size()) - 1;
        if (o.sidechain && !IsStandardStream(*o.sidechain)) inputs.push_back({*o.sidechain, "the sidechain"});
        if (o.loadState) inputs.push_back({*o.loadState, "the state to load"});
        if (!o.null && !IsStandardStream(o.output))
            outputs.push_back({o.output, "the output", IsStandardStream(o.input) ? -1 : input});
    }
    if (c.plot) outputs.push_back({*c.plot, "the plot"});
    if (c.options.saveState) outputs.push_back({*c.options.saveState, "the saved state"});
    CheckFilePlan(inputs, outputs, c.options.overwrite);
}

// Folders made for the outputs, deepest first.
using MadeFolders = std::vector<fs::path>;

// Works because the list is deepest first: a parent has lost its subfolder by the time its turn
// comes. Errors are ignored, so a folder that holds files simply stays.
void RemoveMade(const MadeFolders& made) {
    for (const fs::path& p : made) {
        std::error_code ec;
        fs::remove(p, ec);  // empty folders only
    }
}

std::vector<Job> PlanJobs(const RenderCommandLine& c, MadeFolders& made) {
    std::vector<Job> jobs;
    for (const std::string& input : c.inputs) {
        Job job;
        job.options = c.options;
        if (c.outputDir) {
            job.options.input = input;
            fs::path name = fs::path(input).filename();
            // The input a/kick.aif with --type flac and DIR out becomes out/kick.flac. The input's
            // own folder is dropped, which is how two inputs can end up with one output.
            if (c.options.type) name.replace_extension(*c.options.type);
            job.options.output = (fs::path(*c.outputDir) / name).string();
        }
        jobs.push_back(std::move(job));
    }
    // Two inputs of one name from different folders would meet in DIR.
    for (size_t i = 0; i < jobs.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (SameFile(jobs[i].options.output, jobs[j].options.output))
                UsageError("inputs " + jobs[j].options.input + " and " + jobs[i].options.input +
                           " would both render to " + jobs[i].options.output +
                           "; render them to different folders or rename one");
    // The folder is made for the checks (they probe it) and taken back if they refuse the batch.
    if (c.outputDir) {
        std::error_code ec;
        // Walks up from DIR to the first folder that exists: for a/b/c with only a present it
        // lists a/b/c and then a/b. This has to happen before the folders are made, since
        // afterwards all of them would exist.
        for (fs::path p = fs::absolute(*c.outputDir, ec).lexically_normal(); !p.empty() && !fs::exists(p, ec);
             p = p.parent_path())
            made.push_back(p);
        if (!made.empty() && !fs::create_directories(*c.outputDir, ec))
            IoError("cannot make the folder " + *c.outputDir + ": " + ec.message());
        if (!fs::is_directory(*c.outputDir, ec)) IoError("cannot write to " + *c.outputDir + ": it is not a folder");
    }
    try {
        CheckJobs(c, jobs);
    } catch (const Failure&) {
        RemoveMade(made);
        throw;
    }
    return jobs;
}

void RunJob(const RenderCommandLine& c, Job& job) {
    const RenderOptions& o = job.options;
    const NoteSink note = [&](const std::string& text) {
        // Stored and not printed at once, because several jobs may be running and their messages
        // would mix.
        if (!o.quiet) job.notes.push_back(text);
    };
    BeforeCommit plot;
    if (c.plot)
        plot = [&](const RenderResult& r) {
            // Bars when the tempo was asked for; the default tempo is only ours.
            std::optional<double> bar;
            // The length of a bar in seconds: 120 BPM in 6/8 gives 0.5 * 6 * 4 / 8 = 1.5.
            if (o.transport && c.tempoGiven) bar = 60.0 / o.tempo * o.numerator * 4.0 / o.denominator;
            char caption[512];
            std::snprintf(caption, sizeof caption, "%s, GR average %.1f dB, largest %.1f dB",
                          fs::path(o.input).filename().string().c_str(), r.levels.averageGrDb, r.levels.largestGrDb);
            WriteLevelPlot(*c.plot, c.plotSize.empty() ? PlotSize{} : ParsePlotSize(c.plotSize, "--plot-size"),
                           r.levels.series, bar, caption);
            // Named to Render as already written, so that the plot is removed again if a later
            // commit fails.
            return std::vector<fs::path>{*c.plot};
        };
    try {
        job.result = Render(o, note, plot);
    } catch (const Failure& f) {
        job.failure = f;
    } catch (const std::exception& e) {
        // An exception leaving a worker thread would end the whole program, so it becomes the
        // failure of this one input.
        job.failure = Failure(kExitInternal, std::string("internal error: ") + e.what());
    }
}

void PrintJob(const RenderCommandLine& c, const Job& job, bool batch, nlohmann::json& renders) {
    const RenderOptions& o = job.options;
    // Side by side, each note says which input it is about.
    const std::string about = batch ? o.input + ": " : "";
    for (const std::string& n : job.notes) std::fprintf(stderr, "orvel: note: %s%s\n", about.c_str(), n.c_str());
    if (job.failure) {
        // Printed even with --quiet, which silences notes and summaries only. A usage error gets
        // no remark about going on, because it stops the batch.
        std::fprintf(stderr, "orvel: %s%s\n", job.failure->what(),
                     batch && job.failure->code() != kExitUsage ? " (skipped; the other inputs go on)" : "");
        if (c.json)
            renders.push_back({{"input", o.input},
                               {"output", o.null ? nlohmann::json(nullptr) : nlohmann::json(o.output)},
                               {"status", "error"},
                               {"error", job.failure->what()},
                               {"exitCode", job.failure->code()}});
        return;
    }
    if (job.skipped) {
        if (c.json) renders.push_back({{"input", o.input}, {"output", o.output}, {"status", "skipped"}});
        return;
    }
    const RenderResult& r = *job.result;
    // Comes before the test for --quiet, so that --json still delivers its document.
    if (c.json) {
        nlohmann::json j = RenderJson(o, r);
        j["status"] = "ok";
        j["tempo"] = r.synced ? nlohmann::json{{"bpm", o.tempo}, {"default", !c.tempoGiven}} : nlohmann::json(nullptr);
        renders.push_back(std::move(j));
        return;
    }
    if (o.quiet) return;
    // Audio on standard output keeps it to itself.
    std::FILE* text = IsStandardStream(o.output) ? stderr : stdout;
    if (o.null)
        std::fprintf(text, "%s (no output written)\n%s", o.input.c_str(), SummaryText(r.levels).c_str());
    else
        std::fprintf(text, "%s -> %s (%s)\n%s", o.input.c_str(), o.output.c_str(),
                     FormatDescription(r.outputFormat).c_str(), SummaryText(r.levels).c_str());
    if (r.synced)
        std::fprintf(text, "  tempo       %s BPM%s\n", Number(o.tempo).c_str(),
                     c.tempoGiven ? "" : " (default; --tempo to set)");
    if (o.timing) {
        const double audio = r.levels.sampleRate > 0 ? double(r.levels.frames) / r.levels.sampleRate : 0;
        std::fprintf(text,
                     "  timing      set-up %.3f s, read %.3f s, plug-in %.3f s, statistics %.3f s, write %.3f s, "
                     "total %.3f s\n",
                     r.times.setup, r.times.read, r.times.process, r.times.statistics, r.times.write, r.times.total);
        // 10 s of audio in 0.5 s is shown as 20.0x. The plug-in's time stays 0 when the input has
        // no frames, hence the test before dividing.
        if (r.times.total > 0 && r.times.process > 0)
            std::fprintf(text, "  speed       %.1fx real time overall, %.1fx for the plug-in alone\n",
                         audio / r.times.total, audio / r.times.process);
    }
    std::fflush(text);
}

}  // namespace

int RenderCommand(const std::vector<std::string>& args) {
    const std::optional<RenderCommandLine> parsed = ParseRenderOptions(args);
    if (!parsed) return kExitOk;
    const RenderCommandLine& c = *parsed;
    const NoteSink note = [&](const std::string& text) {
        if (!c.options.quiet) std::fprintf(stderr, "orvel: note: %s\n", text.c_str());
    };
    MadeFolders made;
    std::vector<Job> jobs = PlanJobs(c, made);
    const bool batch = c.outputDir.has_value();

    // Workers take the inputs in order; the summaries are printed in that order as each is done.
    const int workers = std::clamp(c.jobs > 0 ? c.jobs : static_cast<int>(std::thread::hardware_concurrency()), 1,
                                   static_cast<int>(jobs.size()));
    std::mutex mutex;
    std::condition_variable finished;
    // Written and read only under the mutex. The elements of a vector of bool share bytes, so
    // unlocked writes to neighbours would collide, and the lock also makes the finished job's
    // contents visible to the printing thread.
    std::vector<bool> done(jobs.size(), false);
    size_t next = 0;
    bool stop = false;  // a usage error: the settings would fail every input alike
    auto work = [&] {
        for (;;) {
            size_t i;
            {
                std::lock_guard lock(mutex);
                if (next == jobs.size()) return;
                i = next++;
                // Jobs after a usage error are still taken and marked done, since the printing
                // loop waits for each of them. Those already running are left to finish.
                if (stop) jobs[i].skipped = true;
            }
            if (!jobs[i].skipped) RunJob(c, jobs[i]);
            {
                std::lock_guard lock(mutex);
                if (jobs[i].failure && jobs[i].failure->code() == kExitUsage) stop = true;
                done[i] = true;
            }
            finished.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w) threads.emplace_back(work);
    if (workers == 1) work();

    nlohmann::json renders = nlohmann::json::array();
    int failed = 0;
    std::optional<ExitCode> code;
    for (size_t i = 0; i < jobs.size(); ++i) {
        {
            std::unique_lock lock(mutex);
            // Waits for this very job and not for the next one to finish, so a later input that is
            // done early waits for its turn.
            finished.wait(lock, [&] { return done[i]; });
        }
        // Printed without the lock, so that slow output does not hold the workers up. Once its
        // done flag is set, no worker touches the job again.
        PrintJob(c, jobs[i], batch, renders);
        if (jobs[i].failure || jobs[i].skipped) {
            ++failed;
            const ExitCode f = jobs[i].failure ? jobs[i].failure->code() : kExitUsage;
            // Keeps the code while the failures agree and settles on kExitSomeFailed once two
            // differ: 3 and 3 stay 3, while 3 and 4 become 5, and a further 3 leaves it at 5.
            code = !code || *code == f ? f : kExitSomeFailed;
        }
    }
    // Joined before the folder is inspected, and before the mutex and the lists the workers use go
    // out of scope.
    for (std::thread& t : threads) t.join();
    // A batch that wrote nothing (its settings refused, every input failed) leaves no folder.
    if (std::error_code ec; !made.empty() && fs::is_empty(*c.outputDir, ec))
        RemoveMade(made);
    else if (!made.empty())
        note("made the folder " + *c.outputDir);
    if (c.json) {
        // With -o the result is an array even for a single input. Without it there is one job, for
        // which PrintJob has added one element whatever the outcome, so the first element exists.
        const nlohmann::json out = batch ? renders : renders[0];
        std::fprintf(IsStandardStream(c.options.output) ? stderr : stdout, "%s\n", out.dump(2).c_str());
    }
    if (failed == 0) return kExitOk;
    // A usage error stopped the batch; else some rendered and some not, or all failed alike.
    if (stop) return kExitUsage;
    // At least one job has failed here, so when all of them did, code holds a value: the shared
    // one, or kExitSomeFailed where they differed.
    return failed < static_cast<int>(jobs.size()) ? kExitSomeFailed : *code;
}

}  // namespace orvel::tool
