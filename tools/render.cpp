#include "tools/render.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "host/error.h"
#include "host/process.h"
#include "plugin/parameters.h"
#include "tools/failure.h"
#include "tools/pending_file.h"

namespace orvel::tool {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kRenderHelp = R"(usage: orvel render IN OUT [options]

Processes IN through the plug-in and writes OUT. IN is any file libsndfile
reads (WAV, AIFF, FLAC, ...), mono or stereo; mono feeds both channels. OUT is
stereo at IN's sample rate, in IN's container and sample format unless
--format says otherwise. OUT appears only when complete.

options (applied in this order: --load-state, then --preset and --set in
command-line order):
  --set NAME=VALUE    a parameter (repeatable). NAME: its title, any case,
                      with or without the part in brackets ("attack ms"), or
                      its id as `orvel info` lists it. VALUE: a plain value in
                      its units ("-24", "-24 dB", an index for lists) or a
                      display text ("VCA", "1/8", "dotted", "24 dB/oct").
                      Values outside the range are clamped by the plug-in
                      (with a note).
  --preset NAME       a factory preset of the editor's menu ("Vocal",
                      "Drum Bus Punch", ...), applied as the editor applies it.
                      The plug-in's editor has Opto and VCA only: presets of
                      the extended menu arrive with their other models as VCA.
  --sidechain FILE    key signal for the Aux bus, mono or stereo, at IN's
                      sample rate; shorter keys are padded with silence.
                      Sidechain Source becomes external unless --set names it.
  --tempo BPM         host tempo, 20 to 999 (default 120)
  --time-sig N/D      time signature, N 1 to 32, D 1, 2, 4, 8, 16 or 32
                      (default 4/4)
  --no-transport      no process context at all; otherwise the transport
                      plays from position 0
  --block N           block size, 1 to 8192 (default 512)
  --double            64-bit processing
  --format F          output samples: float, pcm16 or pcm24
  --load-state FILE   the plug-in's saved state (180 bytes)
  --save-state FILE   save the plug-in's state after the render
  --plugin PATH       another bundle (default: the one built next to the tool,
                      then ~/.vst3/OrvelComp.vst3)
  --timing            also print the time spent reading, processing, writing
  --quiet, -q         print nothing but errors
  --help, -h          this text

summary: duration and sample rate; peak and RMS of input and output over
both channels in dBFS; "out - in" is the RMS level difference per 50 ms
window in dB (windows whose input is below -60 dBFS are skipped): its mean
over the windows, and the window farthest from 0 dB with its time.

exit codes: 0 done, 2 usage error, 3 file error, 4 plug-in error
)";

// ---- Command line -----------------------------------------------------------

bool ArgReader::Next() {
    if (next_ >= args_.size()) return false;
    const std::string& a = args_[next_++];
    isOption_ = false;
    hasInlineValue_ = false;
    name_ = a;
    if (onlyPositional_) return true;
    if (a == "--") {
        onlyPositional_ = true;
        return Next();
    }
    // "-" alone and negative numbers are positional.
    if (a.size() > 1 && a[0] == '-' && !(std::isdigit(static_cast<unsigned char>(a[1])) || a[1] == '.')) {
        isOption_ = true;
        if (const auto equals = a.find('='); a.rfind("--", 0) == 0 && equals != std::string::npos) {
            name_ = a.substr(0, equals);
            inlineValue_ = a.substr(equals + 1);
            hasInlineValue_ = true;
        }
    }
    return true;
}

std::string ArgReader::Value(const std::string& what) {
    if (hasInlineValue_) return inlineValue_;
    if (next_ >= args_.size()) UsageError(name_ + " needs a value: " + what);
    return args_[next_++];
}

void ArgReader::NoValue() {
    if (hasInlineValue_) UsageError(name_ + " takes no value");
}

namespace {

int ParseInt(const std::string& text, const std::string& option, long low, long high, const std::string& accepted) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high)
        UsageError("bad " + option + " " + Quoted(text) + "; accepted: " + accepted);
    return static_cast<int>(v);
}

double ParseTempo(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(v >= 20 && v <= 999))
        UsageError("bad --tempo " + Quoted(text) + "; accepted: a number of BPM from 20 to 999");
    return v;
}

void ParseTimeSignature(const std::string& text, RenderOptions& o) {
    const std::string accepted = "N/D with N 1 to 32 and D 1, 2, 4, 8, 16 or 32, e.g. 6/8";
    const auto slash = text.find('/');
    if (slash == std::string::npos) UsageError("bad --time-sig " + Quoted(text) + "; accepted: " + accepted);
    o.numerator = ParseInt(text.substr(0, slash), "--time-sig", 1, 32, accepted);
    o.denominator = ParseInt(text.substr(slash + 1), "--time-sig", 1, 32, accepted);
    if ((o.denominator & (o.denominator - 1)) != 0)
        UsageError("bad --time-sig " + Quoted(text) + "; accepted: " + accepted);
}

}  // namespace

RenderOptions ParseRenderOptions(const std::vector<std::string>& args) {
    RenderOptions o;
    std::vector<std::string> positional;
    ArgReader r(args);
    while (r.Next()) {
        const std::string& name = r.Name();
        if (!r.IsOption()) {
            positional.push_back(name);
        } else if (name == "--set") {
            o.settings.push_back({false, r.Value("NAME=VALUE")});
        } else if (name == "--preset") {
            o.settings.push_back({true, r.Value("a preset name, e.g. \"Vocal\"")});
        } else if (name == "--sidechain") {
            o.sidechain = r.Value("an audio file");
        } else if (name == "--tempo") {
            o.tempo = ParseTempo(r.Value("BPM from 20 to 999"));
        } else if (name == "--time-sig") {
            ParseTimeSignature(r.Value("N/D, e.g. 3/4"), o);
        } else if (name == "--no-transport") {
            r.NoValue();
            o.transport = false;
        } else if (name == "--block") {
            o.block = ParseInt(r.Value("1 to 8192"), "--block", 1, kMaxBlock, "a whole number from 1 to 8192");
        } else if (name == "--double") {
            r.NoValue();
            o.doublePrecision = true;
        } else if (name == "--format") {
            const std::string f = r.Value(kSampleFormatNames);
            o.format = SampleFormatByName(f);
            if (!o.format) UsageError("bad --format " + Quoted(f) + "; accepted: " + kSampleFormatNames);
        } else if (name == "--load-state") {
            o.loadState = r.Value("a state file");
        } else if (name == "--save-state") {
            o.saveState = r.Value("a file name");
        } else if (name == "--plugin") {
            o.plugin = r.Value("a .vst3 bundle");
        } else if (name == "--timing") {
            r.NoValue();
            o.timing = true;
        } else if (name == "--quiet" || name == "-q") {
            r.NoValue();
            o.quiet = true;
        } else {
            UsageError("unknown option " + name + " for render; see orvel render --help");
        }
    }
    if (positional.size() != 2)
        UsageError("render needs IN and OUT, got " + std::to_string(positional.size()) +
                   " file name(s); see orvel render --help");
    o.input = positional[0];
    o.output = positional[1];
    return o;
}

// ---- Rendering --------------------------------------------------------------

namespace {

constexpr size_t kStateBytes = 180;  // 22 values and the bypass flag

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class ProgressBar {
public:
    ProgressBar(std::int64_t total, double sampleRate, bool enabled)
        : total_(total), sampleRate_(sampleRate), enabled_(enabled) {}
    ~ProgressBar() { Clear(); }

    void Update(std::int64_t done) {
        if (!enabled_) return;
        const auto now = Clock::now();
        if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        drawn_ = true;
        const double fraction = total_ > 0 ? double(done) / double(total_) : 1;
        constexpr int kWidth = 30;
        const int filled = static_cast<int>(fraction * kWidth);
        std::fprintf(stderr, "\r  [%s%s] %3d%%  %.1f / %.1f s", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '.').c_str(), static_cast<int>(fraction * 100),
                     double(done) / sampleRate_, double(total_) / sampleRate_);
        std::fflush(stderr);
    }
    void Clear() {
        if (!drawn_) return;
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
    if (!file && !file.eof()) IoError("cannot read state " + path);
    return bytes;
}

template <class Sample>
LevelSummary Process(Instance& instance, SoundReader& input, SoundReader* key, SoundWriter& writer,
                     const RenderOptions& o, RenderTimes& times) {
    const int block = o.block;
    const int inChannels = input.channels();
    const int keyChannels = key ? key->channels() : 0;
    const double rate = input.sampleRate();
    std::vector<Sample> interleaved(static_cast<size_t>(block) * 2), keyInterleaved(static_cast<size_t>(block) * 2);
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
    b.inputChanges = &instance.firstBlockChanges();
    host::Transport transport;
    transport.playing = true;
    transport.tempo = o.tempo;
    transport.timeSignature = host::Transport::TimeSignature{o.numerator, o.denominator};
    const double barQuarters = 4.0 * o.numerator / o.denominator;

    LevelMeter meter(rate);
    ProgressBar progress(input.frames(), rate,
                         !o.quiet && isatty(STDERR_FILENO) && double(input.frames()) / rate > kProgressMinSeconds);
    bool keyLeft = key != nullptr;
    std::int64_t position = 0;
    for (;;) {
        auto t0 = Clock::now();
        const sf_count_t n = input.Read(interleaved.data(), block);
        if (n <= 0) break;
        for (sf_count_t i = 0; i < n; ++i) {
            in[0][i] = interleaved[i * inChannels];
            in[1][i] = interleaved[i * inChannels + (inChannels - 1)];
        }
        if (key) {
            const sf_count_t got = keyLeft ? key->Read(keyInterleaved.data(), n) : 0;
            keyLeft = got == n;
            for (sf_count_t i = 0; i < n; ++i) {
                keyBuffer[0][i] = i < got ? keyInterleaved[i * keyChannels] : Sample(0);
                keyBuffer[1][i] = i < got ? keyInterleaved[i * keyChannels + (keyChannels - 1)] : Sample(0);
            }
        }
        auto t1 = Clock::now();

        b.numSamples = static_cast<vst3::int32>(n);
        if (o.transport) {
            transport.projectTimeSamples = position;
            const double quarters = double(position) / rate * o.tempo / 60.0;
            transport.projectTimeMusic = quarters;
            transport.barPositionMusic = std::floor(quarters / barQuarters + 1e-9) * barQuarters;
            b.transport = transport;
        }
        const vst3::tresult r = instance.plugin().process(b);
        if (r != vst3::kResultOk)
            PluginError("the plug-in failed to process a block at " + std::to_string(position) + " (" +
                        host::resultName(r) + ")");
        b.inputChanges = nullptr;  // the settings travel with the first block only
        auto t2 = Clock::now();

        const Sample* const inPtr[2] = {in[0].data(), in[1].data()};
        const Sample* const outPtr[2] = {out[0].data(), out[1].data()};
        meter.Add(inPtr, outPtr, static_cast<size_t>(n));
        auto t3 = Clock::now();
        for (sf_count_t i = 0; i < n; ++i) {
            interleaved[2 * i] = out[0][i];
            interleaved[2 * i + 1] = out[1][i];
        }
        writer.Write(interleaved.data(), n);
        position += n;
        progress.Update(position);
        auto t4 = Clock::now();
        times.read += Seconds(t1 - t0);
        times.process += Seconds(t2 - t1);
        times.statistics += Seconds(t3 - t2);
        times.write += Seconds(t4 - t3);
    }
    return meter.Finish();
}

}  // namespace

RenderResult Render(const RenderOptions& o, const NoteSink& note) {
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
        if (key->sampleRate() != input.sampleRate())
            IoError("sidechain " + *o.sidechain + " is at " + std::to_string(key->sampleRate()) + " Hz, the input at " +
                    std::to_string(input.sampleRate()) + " Hz; accepted: the input's sample rate");
    }
    result.outputFormat = OutputFormat(input.format(), o.format, input.sampleRate());
    const int named = ContainerForExtension(o.output);
    if (named != 0 && named != (result.outputFormat & SF_FORMAT_TYPEMASK))
        note(o.output + " will be a " + FormatDescription(result.outputFormat) +
             " file: the output keeps the input's container whatever its name");
    std::optional<std::vector<std::uint8_t>> state;
    if (o.loadState) state = ReadStateFile(*o.loadState);

    Instance instance(FindBundle(o.plugin));
    host::Plugin& plugin = instance.plugin();
    if (state) {
        if (instance.isOrvel() && state->size() != kStateBytes)
            IoError("state " + *o.loadState + " has " + std::to_string(state->size()) +
                    " bytes; accepted: a state saved by --save-state (" + std::to_string(kStateBytes) + " bytes)");
        instance.RestoreState(*state);
    }
    for (const RenderOptions::Setting& s : o.settings) {
        if (s.preset) instance.ApplyPreset(s.text);
        else instance.Set(s.text, note);
    }
    if (key) {
        if (plugin.buses(vst3::kAudio, vst3::kInput).size() < 2)
            UsageError("--sidechain: " + instance.classInfo().name + " has no sidechain bus");
        if (instance.isOrvel() && !instance.SetByOption(kSidechainSource))
            instance.SetNormalized(kSidechainSource, 1.0);
        plugin.activateBus(vst3::kAudio, vst3::kInput, 1, true);
    }
    const vst3::int32 sampleSize = o.doublePrecision ? vst3::kSample64 : vst3::kSample32;
    if (!plugin.canProcessSampleSize(sampleSize))
        PluginError(instance.classInfo().name + " cannot process " + (o.doublePrecision ? "64" : "32") +
                    "-bit samples");
    if (const vst3::tresult r = plugin.start(input.sampleRate(), o.block, sampleSize); r != vst3::kResultOk)
        PluginError("the plug-in refused to start at " + std::to_string(input.sampleRate()) + " Hz with blocks of " +
                    std::to_string(o.block) + " (" + host::resultName(r) + ")");

    PendingFile pendingOutput(o.output);
    std::optional<PendingFile> pendingState;
    if (o.saveState) pendingState.emplace(*o.saveState);
    SoundWriter writer(pendingOutput, result.outputFormat, 2, input.sampleRate());
    result.times.setup = Seconds(Clock::now() - start);

    result.levels = o.doublePrecision ? Process<double>(instance, input, key.get(), writer, o, result.times)
                                      : Process<float>(instance, input, key.get(), writer, o, result.times);
    auto closing = Clock::now();
    writer.Close();
    if (pendingState) {
        const auto bytes = instance.State();
        pendingState->Write(std::string(bytes.begin(), bytes.end()));
    }
    pendingOutput.Commit();
    if (pendingState) pendingState->Commit();
    result.times.write += Seconds(Clock::now() - closing);
    result.times.total = Seconds(Clock::now() - start);

    if (IsIntegerFormat(result.outputFormat) && result.levels.peakOut > 1.0)
        note("the output peaks at " + Dbfs(result.levels.peakOut) + "; the " + FormatDescription(result.outputFormat) +
             " file clips it (--format float keeps it)");
    return result;
}

int RenderCommand(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(kRenderHelp, stdout);
            return kExitOk;
        }
    const RenderOptions o = ParseRenderOptions(args);
    const NoteSink note = [&](const std::string& text) {
        if (!o.quiet) std::fprintf(stderr, "orvel: note: %s\n", text.c_str());
    };
    const RenderResult r = Render(o, note);
    if (o.quiet) return kExitOk;
    std::printf("%s -> %s (%s)\n%s", o.input.c_str(), o.output.c_str(), FormatDescription(r.outputFormat).c_str(),
                SummaryText(r.levels).c_str());
    if (o.timing) {
        const double audio = r.levels.sampleRate > 0 ? double(r.levels.frames) / r.levels.sampleRate : 0;
        std::printf("  timing      set-up %.3f s, read %.3f s, plug-in %.3f s, statistics %.3f s, write %.3f s, "
                    "total %.3f s\n",
                    r.times.setup, r.times.read, r.times.process, r.times.statistics, r.times.write, r.times.total);
        if (r.times.total > 0 && r.times.process > 0)
            std::printf("  speed       %.1fx real time overall, %.1fx for the plug-in alone\n", audio / r.times.total,
                        audio / r.times.process);
    }
    return kExitOk;
}

}  // namespace orvel::tool
