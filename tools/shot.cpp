// orvel shot: the editor as a musician sees it, as a PNG. Unlike the other commands this
// one runs the plug-in in-process, since it draws from the instance's own engine.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/snapshot.h"
#include "plugin/orvel_comp.h"
#include "tools/commands.h"
#include "tools/demo_loop.h"
#include "tools/failure.h"

namespace orvel::tool {

namespace {

const char* const kShotHelp = R"(usage: orvel shot OUT.png [options]

Plays the demo loop through a plug-in instance for four bars, so that the meter
and the gain-reduction history hold real values, then draws the editor once and
writes it as PNG.

options:
  --set NAME=VALUE   a parameter by name or index and a value in its units or one
                     of its display texts (repeatable)
  --extended         the extended editor (six models, advanced panel)
  --size WxH         window size in pixels (default 560x588)
  --tempo BPM        host tempo while the loop plays (default 120; 0: no tempo)
)";

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// "Attack ms (fallback)" also answers to "attack ms".
bool NameMatches(const std::string& title, const std::string& wanted) {
    const std::string t = Lower(title), w = Lower(wanted);
    if (t == w) return true;
    const auto paren = t.find(" (");
    return paren != std::string::npos && t.substr(0, paren) == w;
}

void ApplySet(OrvelComp& plugin, const std::string& assignment) {
    const auto eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) UsageError("--set takes NAME=VALUE, got " + Quoted(assignment));
    const std::string name = assignment.substr(0, eq), text = assignment.substr(eq + 1);
    int index = -1;
    for (int i = 0; i < plugin.NParams(); ++i)
        if (NameMatches(plugin.GetParam(i)->Name(), name) || name == std::to_string(i)) index = i;
    if (index < 0) {
        std::string names;
        for (int i = 0; i < plugin.NParams(); ++i) names += (i ? ", " : "") + plugin.GetParam(i)->Name();
        UsageError("unknown parameter " + Quoted(name) + "; accepted: " + names);
    }
    iplug::IParam& p = *plugin.GetParam(index);
    for (int k = 0; k < p.NDisplayTexts(); ++k) {
        if (Lower(p.DisplayText(k)) == Lower(text)) {
            p.Set(k);
            return;
        }
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // After the number only the parameter's unit may follow ("-24 dB").
    std::string rest = end ? end : "";
    rest.erase(0, rest.find_first_not_of(' '));
    const bool number = end != text.c_str() && std::isfinite(v) && (rest.empty() || Lower(rest) == Lower(p.Label()));
    const bool whole = number && v == std::floor(v);
    if (!number || (p.Kind() == iplug::IParam::EKind::kList && !whole)) {
        std::string accepted;
        if (p.Kind() == iplug::IParam::EKind::kList) {
            for (int k = 0; k < p.NDisplayTexts(); ++k) accepted += (k ? ", " : "") + Quoted(p.DisplayText(k));
            accepted += " or an index 0.." + std::to_string(p.NDisplayTexts() - 1);
        } else {
            accepted = "a number from " + p.ValueToText(p.Min()) + " to " + p.ValueToText(p.Max()) + " " + p.Label();
        }
        UsageError("unreadable value " + Quoted(text) + " for " + p.Name() + "; accepted: " + accepted);
    }
    p.Set(v);
}

}  // namespace

int ShotCommand(const std::vector<std::string>& args) {
    std::string out;
    std::vector<std::string> sets;
    SnapshotOptions options;
    double tempo = kLoopTempo;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) UsageError(a + " needs a value (see orvel shot --help)");
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kShotHelp, stdout);
            return kExitOk;
        } else if (a == "--set") {
            sets.push_back(value());
        } else if (a == "--extended") {
            options.extendedEditor = true;
        } else if (a == "--size") {
            const std::string& s = value();
            int w = 0, h = 0;
            char tail = 0;
            if (std::sscanf(s.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 100 || h < 100 || w > 8192 || h > 8192)
                UsageError("--size takes WxH between 100x100 and 8192x8192, got " + Quoted(s));
            options.width = w;
            options.height = h;
        } else if (a == "--tempo") {
            const std::string& s = value();
            char* end = nullptr;
            tempo = std::strtod(s.c_str(), &end);
            if (end == s.c_str() || *end || !(tempo >= 0 && tempo <= 999))
                UsageError("--tempo takes a number of BPM from 0 to 999, got " + Quoted(s));
        } else if (!a.empty() && a[0] == '-') {
            UsageError("unknown option " + Quoted(a) + "; accepted: --set, --extended, --size, --tempo");
        } else if (out.empty()) {
            out = a;
        } else {
            UsageError("one output file only; got " + Quoted(out) + " and " + Quoted(a));
        }
    }
    if (out.empty()) UsageError("orvel shot needs OUT.png (see orvel shot --help)");

    auto* plugin = new OrvelComp();
    struct Release {
        OrvelComp* p;
        ~Release() {
            p->terminate();
            p->release();
        }
    } release{plugin};
    plugin->initialize(nullptr);
    for (const std::string& s : sets) ApplySet(*plugin, s);

    // Four bars of the loop with the transport running.
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 512, double(kLoopRate)};
    if (plugin->setupProcessing(setup) != vst3::kResultOk) PluginError("the plug-in refused its processing set-up");
    const StereoLoop loop = SynthesiseLoop();
    const size_t frames = std::min(loop.left.size(), size_t(kLoopRate) * 8);
    std::vector<float> inL(512), inR(512), outL(512), outR(512);
    float* in[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    vst3::AudioBusBuffers inBus{2, 0, {}}, outBus{2, 0, {}};
    inBus.channelBuffers32 = in;
    outBus.channelBuffers32 = outs;
    vst3::ProcessContext context{};
    context.state = vst3::ProcessContext::kPlaying;
    context.tempo = tempo;
    context.timeSigNumerator = context.timeSigDenominator = 4;
    vst3::ProcessData data{};
    data.symbolicSampleSize = vst3::kSample32;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.processContext = &context;
    for (size_t start = 0; start < frames; start += 512) {
        const int n = static_cast<int>(std::min<size_t>(512, frames - start));
        std::copy_n(loop.left.begin() + start, n, inL.begin());
        std::copy_n(loop.right.begin() + start, n, inR.begin());
        data.numSamples = n;
        context.projectTimeMusic = start * (tempo > 0 ? tempo : kLoopTempo) / (60.0 * kLoopRate);
        plugin->process(data);
    }

    if (!WriteEditorSnapshot(out, plugin->Engine(), plugin, options)) IoError("cannot write " + Quoted(out));
    return kExitOk;
}

}  // namespace orvel::tool
