// One program, built for Linux and for Windows, that checks the two bundles against each
// other: each platform renders the same generated signal with the defaults and three
// factory presets (one of them again on a mono track: mono in, mono out), and the Pro class
// with two of its model presets, and saves the states; then the renders are
// compared, and each platform restores the other's states and must save them again byte for byte.
//   signal_check render DIR            writes DIR/<case>.f64 and DIR/<case>.state
//   signal_check compare DIR_A DIR_B   renders within -120 dB and identical states
//   signal_check restore DIR           DIR's states restore here and save unchanged
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "editor/control_table.h"
#include "editor/presets.h"
#include "host/error.h"
#include "host/module.h"
#include "host/parameter_changes.h"
#include "host/plugin.h"
#include "tools/vst3_class_id.h"

namespace {

namespace fs = std::filesystem;

constexpr double kRate = 48000;
constexpr int kFrames = 96000;  // two seconds
constexpr int kBlock = 480;
constexpr double kLimitDb = -120;
const char* const kCases[] = {"Defaults",        "Drum Bus Punch", "Vocal",
                              "Mix Bus Glue",    "Vocal mono",     "Pro Room Mics Nuke (Stress)",
                              "Pro Keys (Diode)"};
constexpr const char* kMonoSuffix = " mono";
constexpr const char* kProPrefix = "Pro ";  // the Pro class's own cases

bool IsMono(const std::string& name) { return name.ends_with(kMonoSuffix); }
bool IsPro(const std::string& name) { return name.starts_with(kProPrefix); }
std::string PresetOf(const std::string& name) {
    const std::string base = IsPro(name) ? name.substr(std::string(kProPrefix).size()) : name;
    return IsMono(base) ? base.substr(0, base.size() - std::string(kMonoSuffix).size()) : base;
}

// Makes a case name usable as a file name on both systems: "Drum Bus Punch" becomes
// "Drum-Bus-Punch". The cast matters because isalnum is undefined for negative char values.
std::string FileStem(const std::string& name) {
    std::string stem;
    for (char c : name) stem += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    return stem;
}

// Stereo test material from + and * only, so both platforms start from the same bits:
// two resonator sines (an exact recurrence, no libm), a gated burst pattern and noise
// from a 32-bit LCG, with level steps the compressor has to follow.
std::vector<std::vector<double>> Material() {
    std::vector<std::vector<double>> x(2, std::vector<double>(kFrames));
    // 2*cos(2*pi*f/48000) for 110 Hz and 1870 Hz, written out.
    const double c1 = 1.999792673350785, c2 = 1.940380151147538;
    // Each pair holds the last two values of its sine, starting at sin(0) and sin(w) with w the
    // step per frame. The first value used is therefore 2 * cos(w) * sin(w) - 0 = sin(2w).
    double a1 = 0, a2 = 0.014398468777274444, b1 = 0, b2 = 0.24234524393551538;
    std::uint32_t seed = 12345;
    for (int i = 0; i < kFrames; ++i) {
        const double a = c1 * a2 - a1;
        a1 = a2;
        a2 = a;
        const double b = c2 * b2 - b1;
        b1 = b2;
        b2 = b;
        // Unsigned arithmetic wraps at 2^32 by definition, so the sequence is the same on every
        // platform.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 give a value from 0 up to but not including 1, without
        // rounding; centred and scaled, the noise lies between -0.1 and 0.1.
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.2;
        // A burst begins every quarter second and fades in a straight line over 50 ms: at beat
        // 1200 it is 0.5, from beat 2400 on it is 0.
        const int beat = i % 12000;
        const double burst = beat < 2400 ? 1.0 - beat / 2400.0 : 0.0;
        // Changes every half second: 0.35, 0.9, 0.35, 0.9 over the two seconds.
        const double level = (i / 24000) % 2 == 0 ? 0.35 : 0.9;
        // The higher sine enters the two channels with opposite signs, so left and right differ
        // during bursts.
        x[0][i] = level * (0.8 * a + 0.5 * burst * b) + burst * noise;
        x[1][i] = level * (0.6 * a - 0.4 * burst * b) + 0.5 * burst * noise;
    }
    return x;
}

// Loaded at the first call rather than before main, so a failure to load is caught and printed
// there. The module then stays until the process exits, longer than any plug-in made from it.
const host::Module& Bundle() {
    static const host::Module module(ORVEL_BUNDLE);
    return module;
}

double Plain(host::Plugin& p, vst3::ParamID id) { return p.normalizedToPlain(id, p.paramNormalized(id)); }

// The preset's settings as the editor's menu of the class (`pro`: the extended form) applies them.
void ApplyPreset(host::Plugin& p, const std::string& name, bool pro, host::ParameterChanges& changes) {
    const int tag = orvel::PresetTagByName(name);
    if (tag == 0) throw host::Error("no preset " + name);
    orvel::ApplyPresetRows(
        tag, pro, [&](int param) { return Plain(p, static_cast<vst3::ParamID>(param)); },
        [&](int param, double value) {
            const double normalized = p.plainToNormalized(param, value);
            p.setParamNormalized(param, normalized);
            changes.add(param, 0, normalized);
        });
}

// Binary mode keeps Windows from translating line ends, which would alter states and samples. An
// empty file gives an empty vector, which Compare rejects for renders.
std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw host::Error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A failed open also leaves the stream in a failed state, so this one check covers opening and
    // writing.
    if (!out) throw host::Error("cannot write " + path.string());
}

// Interleaved output; a mono track's one channel is written to both sides.
std::vector<double> Render(host::Plugin& p, host::ParameterChanges* first, bool mono) {
    const auto in = Material();
    std::vector<std::vector<double>> out(2, std::vector<double>(kFrames));
    for (int start = 0; start < kFrames; start += kBlock) {
        host::AudioBlock<double> b;
        b.numSamples = kBlock;
        if (mono) {
            b.inputs.push_back({const_cast<double*>(in[0].data()) + start});
            b.outputs.push_back({out[0].data() + start});
        } else {
            b.inputs.push_back({const_cast<double*>(in[0].data()) + start, const_cast<double*>(in[1].data()) + start});
            b.outputs.push_back({out[0].data() + start, out[1].data() + start});
        }
        b.inputs.push_back({});
        if (start == 0) b.inputChanges = first;
        host::Transport t;
        t.playing = true;
        t.projectTimeSamples = start;
        t.tempo = 120;
        t.timeSignature = host::Transport::TimeSignature{4, 4};
        t.projectTimeMusic = start / kRate * 2;
        b.transport = t;
        if (p.process(b) != vst3::kResultOk) throw host::Error("process failed");
    }
    if (mono) out[1] = out[0];
    std::vector<double> interleaved;
    for (int i = 0; i < kFrames; ++i) interleaved.insert(interleaved.end(), {out[0][i], out[1][i]});
    return interleaved;
}

std::unique_ptr<host::Plugin> Start(bool mono = false, bool pro = false) {
    auto p = std::make_unique<host::Plugin>(Bundle(), pro ? orvel::kProClassId : orvel::kClassId);
    using namespace vst3::SpeakerArr;
    if (mono && p->setBusArrangements({kMono, kEmpty}, {kMono}) != vst3::kResultTrue) throw host::Error("mono refused");
    if (p->start(kRate, kBlock, vst3::kSample64) != vst3::kResultOk) throw host::Error("set-up refused");
    return p;
}

int RenderAll(const fs::path& dir) {
    fs::create_directories(dir);
    for (const std::string name : kCases) {
        auto p = Start(IsMono(name), IsPro(name));
        auto changes = vst3::IPtr<host::ParameterChanges>::adopt(new host::ParameterChanges());
        if (name != "Defaults") ApplyPreset(*p, PresetOf(name), IsPro(name), *changes.get());
        const std::vector<double> out = Render(*p, changes.get(), IsMono(name));
        WriteFile(dir / (FileStem(name) + ".f64"), out.data(), out.size() * sizeof(double));
        std::vector<std::uint8_t> state;
        if (p->getState(state) != vst3::kResultOk) throw host::Error("no state");
        WriteFile(dir / (FileStem(name) + ".state"), state.data(), state.size());
        std::printf("%-28s rendered, state %zu bytes\n", name.c_str(), state.size());
    }
    return 0;
}

int Compare(const fs::path& a, const fs::path& b) {
    bool ok = true;
    double worst = -400;
    for (const std::string name : kCases) {
        const auto x = ReadFile(a / (FileStem(name) + ".f64")), y = ReadFile(b / (FileStem(name) + ".f64"));
        if (x.size() != y.size() || x.empty()) {
            std::printf("%-28s lengths differ\n", name.c_str());
            ok = false;
            continue;
        }
        const auto* u = reinterpret_cast<const double*>(x.data());
        const auto* v = reinterpret_cast<const double*>(y.data());
        double largest = 0, peak = 0;
        size_t differing = 0;
        for (size_t i = 0; i < x.size() / sizeof(double); ++i) {
            largest = std::max(largest, std::fabs(u[i] - v[i]));
            peak = std::max(peak, std::fabs(u[i]));
            differing += u[i] != v[i];
        }
        const double db = largest > 0 ? 20 * std::log10(largest) : -400;
        worst = std::max(worst, db);
        const bool sameState = ReadFile(a / (FileStem(name) + ".state")) == ReadFile(b / (FileStem(name) + ".state"));
        std::printf("%-28s largest difference %s dB (%zu of %zu samples differ; peak %.2f dBFS); states %s\n",
                    name.c_str(), largest > 0 ? std::to_string(db).c_str() : "none (bit-identical)", differing,
                    x.size() / sizeof(double), 20 * std::log10(peak), sameState ? "identical" : "DIFFER");
        ok = ok && db <= kLimitDb && sameState;
    }
    std::printf("worst %.1f dB (limit %.0f dB)\n", worst, kLimitDb);
    return ok ? 0 : 1;
}

int Restore(const fs::path& dir) {
    bool ok = true;
    for (const std::string name : kCases) {
        const auto saved = ReadFile(dir / (FileStem(name) + ".state"));
        auto p = Start(false, IsPro(name));
        std::vector<std::uint8_t> again;
        const bool restored = p->restoreState(saved) == vst3::kResultOk && p->getState(again) == vst3::kResultOk;
        const bool same = restored && again == saved;
        std::printf("%-28s %s\n", name.c_str(),
                    !restored ? "refused"
                    : same    ? "restored, saved byte for byte"
                              : "saved DIFFERENTLY");
        ok = ok && same;
    }
    return ok ? 0 : 1;
}

}  // namespace

// Exit codes for scripts: 0 when the command succeeds, 1 for a mismatch or an error, 2 for wrong
// usage.
int main(int argc, char** argv) {
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "render" && argc == 3) return RenderAll(argv[2]);
        if (command == "compare" && argc == 4) return Compare(argv[2], argv[3]);
        if (command == "restore" && argc == 3) return Restore(argv[2]);
        std::fprintf(stderr, "usage: signal_check render DIR | compare DIR_A DIR_B | restore DIR\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "signal_check: %s\n", e.what());
        return 1;
    }
}
