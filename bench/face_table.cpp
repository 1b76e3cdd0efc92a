// What an instance costs through each face, side by side with the compressors of other makers
// that are installed (through liblilv, in the same run): resident memory and the time from
// creation to the end of the first block per instance at 1, 100 and 400 instances; time per
// frame of one instance at the defaults, at VCA with Color 0 and Auto Gain off, and bypassed;
// mono (in and out, and in with stereo out) beside stereo; and per instance while 100 or 400
// instances run in turn. 48 kHz, 512-frame blocks of noise, 32-bit samples, as a host runs
// them. Each figure comes from a process of its own (fork), so that no measurement inherits
// another's heap; each time is the least of three runs, as other work on the machine only ever
// adds to it.
//   orvel_face_table BUILD_FOLDER [SECONDS [ONLY]]   SECONDS of audio per timed row (20); ONLY:
//   the plug-ins whose name holds it
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/process_memory.h"
#include "host/module.h"
#include "host/parameter_changes.h"
#include "host/plugin.h"
#include "params/parameter_table.h"
#include "tools/vst3_class_id.h"

namespace {

constexpr int kBlock = 512;
constexpr double kRate = 48000;
using Clock = std::chrono::steady_clock;

using orvel::bench::ResidentKb;

// Noise at -6 dBFS peak, a channel of its own for each port.
std::vector<float> Noise(unsigned seed, int frames) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(frames);
    for (float& x : v) x = d(rng);
    return v;
}

enum class Settings { kDefaults, kLean, kBypassed };

// One instance, created, set up and running.
class Instance {
public:
    virtual ~Instance() = default;
    // The next block of the input (every instance reads the same) into its outputs.
    virtual void Run() = 0;
};

// A plug-in to measure: through our VST 3 host or through liblilv.
class Subject {
public:
    std::string name;
    bool hasLean = false, hasBypass = false;
    virtual ~Subject() = default;
    virtual std::unique_ptr<Instance> Make(Settings settings) = 0;
};

// ---- VST 3, through host/ -----------------------------------------------------------------

struct Vst3Buffers {
    std::vector<std::vector<float>> in, out;
    Vst3Buffers(int inputs, int outputs) {
        for (int c = 0; c < inputs; ++c) in.push_back(Noise(100 + c, kBlock));
        for (int c = 0; c < outputs; ++c) out.emplace_back(kBlock);
    }
};

class Vst3Instance final : public Instance {
public:
    // Mono in, or mono in and out, from the buffers' channel counts.
    Vst3Instance(const host::Module& module, Settings settings, Vst3Buffers& buffers)
        : mPlugin(module, orvel::kClassId), mBuffers(buffers) {
        const int inputs = static_cast<int>(buffers.in.size()), outputs = static_cast<int>(buffers.out.size());
        if (inputs == 1)
            mPlugin.setBusArrangements({vst3::SpeakerArr::kMono},
                                       {outputs == 1 ? vst3::SpeakerArr::kMono : vst3::SpeakerArr::kStereo});
        if (settings == Settings::kLean) {
            auto set = [&](vst3::ParamID id, double plain) {
                mPlugin.setParamNormalized(id, mPlugin.plainToNormalized(id, plain));
            };
            set(orvel::kType, 1);
            set(orvel::kColor, 0);
            set(orvel::kAutoGain, 0);
        }
        mPlugin.start(kRate, kBlock);
        for (auto& channel : buffers.in) mIn.push_back(channel.data());
        for (auto& channel : buffers.out) mOut.push_back(channel.data());
        host::ParameterChanges changes;
        if (settings == Settings::kBypassed) changes.add(0x10000, 0, 1.0);  // the host's bypass switch
        Process(&changes);
    }
    void Run() override { Process(nullptr); }

private:
    void Process(host::ParameterChanges* changes) {
        host::AudioBlock<float> b;
        b.numSamples = kBlock;
        b.inputs = {mIn, {}};
        b.outputs = {mOut};
        b.inputChanges = changes;
        mPlugin.process(b);
    }
    host::Plugin mPlugin;
    Vst3Buffers& mBuffers;
    std::vector<float*> mIn, mOut;
};

class Vst3Subject final : public Subject {
public:
    Vst3Subject(const host::Module& module, int inputs, int outputs) : mModule(module), mBuffers(inputs, outputs) {
        name = std::string("Orvel-comp VST 3 ") + (inputs == 2 ? "stereo" : outputs == 1 ? "mono" : "mono > stereo");
        hasLean = hasBypass = true;
    }
    std::unique_ptr<Instance> Make(Settings settings) override {
        return std::make_unique<Vst3Instance>(mModule, settings, mBuffers);
    }

private:
    const host::Module& mModule;
    Vst3Buffers mBuffers;
};

// ---- LV2, through liblilv ------------------------------------------------------------------

std::map<std::string, LV2_URID> gUrids;
LV2_URID Map(LV2_URID_Map_Handle, const char* uri) { return gUrids.emplace(uri, gUrids.size() + 1).first->second; }

class Lv2World {
public:
    // The system's plug-ins only: a copy of ours installed for the user must not stand in for
    // the build's.
    Lv2World() : mWorld(lilv_world_new()) {
        setenv("LV2_PATH", "/usr/lib/lv2:/usr/local/lib/lv2", 1);
        lilv_world_load_all(mWorld);
    }
    ~Lv2World() { lilv_world_free(mWorld); }
    void LoadBundle(const std::string& folder) {
        LilvNode* node = lilv_new_file_uri(mWorld, nullptr, (folder + "/").c_str());
        lilv_world_load_bundle(mWorld, node);
        lilv_node_free(node);
    }
    const LilvPlugin* Find(const char* uri) {
        LilvNode* node = lilv_new_uri(mWorld, uri);
        const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(mWorld), node);
        lilv_node_free(node);
        return p;
    }
    LilvNode* Uri(const char* uri) { return lilv_new_uri(mWorld, uri); }

private:
    LilvWorld* mWorld;
};

// The host's part of every LV2 instance: urid:map, and the block length through the options.
struct Lv2Host {
    LV2_URID_Map map{nullptr, &Map};
    int32_t blockLength = kBlock;
    LV2_Options_Option options[3];
    LV2_Feature mapFeature{LV2_URID__map, &map}, optionsFeature{LV2_OPTIONS__options, options};
    const LV2_Feature* features[3] = {&mapFeature, &optionsFeature, nullptr};
    Lv2Host() {
        const LV2_URID atomInt = Map(nullptr, LV2_ATOM__Int);
        options[0] = {LV2_OPTIONS_INSTANCE, 0,       Map(nullptr, LV2_BUF_SIZE__maxBlockLength),
                      sizeof(int32_t),      atomInt, &blockLength};
        options[1] = {LV2_OPTIONS_INSTANCE, 0,       Map(nullptr, LV2_BUF_SIZE__nominalBlockLength),
                      sizeof(int32_t),      atomInt, &blockLength};
        options[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    }
};

class Lv2Subject;

class Lv2Instance final : public Instance {
public:
    Lv2Instance(Lv2Subject& subject, Settings settings);
    ~Lv2Instance() override {
        lilv_instance_deactivate(mInstance);
        lilv_instance_free(mInstance);
    }
    void Run() override {
        for (auto& out : mAtomOuts) out[0] = {sizeof(LV2_Atom_Sequence_Body) + 4096, 0};  // the capacity, each run
        lilv_instance_run(mInstance, kBlock);
    }

private:
    LilvInstance* mInstance = nullptr;
    std::vector<float> mControls;
    std::vector<std::vector<LV2_Atom>> mAtomOuts;
};

class Lv2Subject final : public Subject {
public:
    // `lean`: port symbols and values for VCA, Color 0, Auto Gain off (ours only).
    Lv2Subject(Lv2World& world, Lv2Host& host, const char* label, const LilvPlugin* plugin,
               std::vector<std::pair<const char*, float>> lean)
        : mWorld(world), mHost(host), mPlugin(plugin), mLean(std::move(lean)) {
        name = label;
        hasLean = !mLean.empty();
        LilvNode* audio = world.Uri(LILV_URI_AUDIO_PORT);
        LilvNode* input = world.Uri(LILV_URI_INPUT_PORT);
        LilvNode* control = world.Uri(LILV_URI_CONTROL_PORT);
        LilvNode* atom = world.Uri(LV2_ATOM__AtomPort);
        LilvNode* sidechain = world.Uri(LV2_CORE_PREFIX "isSideChain");
        LilvNode* enabled = world.Uri(LV2_CORE__enabled);
        const uint32_t ports = lilv_plugin_get_num_ports(plugin);
        mKinds.resize(ports);
        mMins.resize(ports);
        mMaxs.resize(ports);
        mDefaults.resize(ports);
        lilv_plugin_get_port_ranges_float(plugin, mMins.data(), mMaxs.data(), mDefaults.data());
        for (uint32_t i = 0; i < ports; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const bool in = lilv_port_is_a(plugin, port, input);
            if (lilv_port_is_a(plugin, port, audio)) {
                // A host leaves an optional sidechain unconnected.
                mKinds[i] = !in                                               ? Kind::kAudioOut
                            : lilv_port_has_property(plugin, port, sidechain) ? Kind::kKey
                                                                              : Kind::kAudioIn;
                mAudio.push_back(Noise(i, kBlock));
            } else {
                mKinds[i] = lilv_port_is_a(plugin, port, atom)      ? (in ? Kind::kAtom : Kind::kAtomOut)
                            : lilv_port_is_a(plugin, port, control) ? Kind::kControl
                                                                    : Kind::kOther;
                mAudio.emplace_back();
            }
            mSymbols.emplace_back(lilv_node_as_string(lilv_port_get_symbol(plugin, port)));
        }
        if (const LilvPort* port = lilv_plugin_get_port_by_designation(plugin, input, enabled)) {
            mEnabledPort = static_cast<int>(lilv_port_get_index(plugin, port));
            hasBypass = true;
        }
        for (LilvNode* n : {audio, input, control, atom, sidechain, enabled}) lilv_node_free(n);
    }

    std::unique_ptr<Instance> Make(Settings settings) override {
        return std::make_unique<Lv2Instance>(*this, settings);
    }

private:
    friend class Lv2Instance;
    enum class Kind { kAudioIn, kKey, kAudioOut, kAtom, kAtomOut, kControl, kOther };
    Lv2World& mWorld;
    Lv2Host& mHost;
    const LilvPlugin* mPlugin;
    std::vector<std::pair<const char*, float>> mLean;
    std::vector<Kind> mKinds;
    std::vector<float> mMins, mMaxs, mDefaults;
    std::vector<std::vector<float>> mAudio;  // every instance reads and writes the same
    std::vector<std::string> mSymbols;
    int mEnabledPort = -1;
    LV2_Atom_Sequence mEvents{{sizeof(LV2_Atom_Sequence_Body), 0}, {0, 0}};
};

Lv2Instance::Lv2Instance(Lv2Subject& s, Settings settings) {
    mInstance = lilv_plugin_instantiate(s.mPlugin, kRate, s.mHost.features);
    if (!mInstance) throw std::runtime_error("instantiation refused: " + s.name);
    s.mEvents.atom.type = Map(nullptr, LV2_ATOM__Sequence);
    mControls.resize(s.mKinds.size());
    for (uint32_t i = 0; i < s.mKinds.size(); ++i) {
        switch (s.mKinds[i]) {
            case Lv2Subject::Kind::kAudioIn:
            case Lv2Subject::Kind::kAudioOut: lilv_instance_connect_port(mInstance, i, s.mAudio[i].data()); break;
            case Lv2Subject::Kind::kKey: lilv_instance_connect_port(mInstance, i, nullptr); break;
            case Lv2Subject::Kind::kAtom: lilv_instance_connect_port(mInstance, i, &s.mEvents); break;
            case Lv2Subject::Kind::kAtomOut:
                mAtomOuts.emplace_back(1 + (sizeof(LV2_Atom_Sequence_Body) + 4096) / sizeof(LV2_Atom));
                lilv_instance_connect_port(mInstance, i, mAtomOuts.back().data());
                break;
            case Lv2Subject::Kind::kControl:
                mControls[i] = std::isnan(s.mDefaults[i]) ? 0 : s.mDefaults[i];
                if (settings == Settings::kLean)
                    for (const auto& [symbol, value] : s.mLean)
                        if (s.mSymbols[i] == symbol) mControls[i] = value;
                if (settings == Settings::kBypassed && static_cast<int>(i) == s.mEnabledPort) mControls[i] = 0;
                lilv_instance_connect_port(mInstance, i, &mControls[i]);
                break;
            case Lv2Subject::Kind::kOther: lilv_instance_connect_port(mInstance, i, nullptr); break;
        }
    }
    lilv_instance_activate(mInstance);
    Run();
}

// ---- Measurements ----------------------------------------------------------------------------

// Runs `measure` in a child process and returns what it wrote (NaN where it failed).
std::vector<double> Isolated(int count, const std::function<std::vector<double>()>& measure) {
    int fds[2];
    if (pipe(fds) != 0) return std::vector<double>(count, NAN);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::vector<double> values(count, NAN);
        try {
            values = measure();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        values.resize(count, NAN);
        const ssize_t written = write(fds[1], values.data(), sizeof(double) * count);
        _exit(written == static_cast<ssize_t>(sizeof(double) * count) ? 0 : 1);
    }
    close(fds[1]);
    std::vector<double> values(count, NAN);
    if (read(fds[0], values.data(), sizeof(double) * count) != static_cast<ssize_t>(sizeof(double) * count))
        values.assign(count, NAN);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return values;
}

// Resident kB and ms from creation to the first block's end, per instance, for n instances
// kept alive together; one made before counting and kept (what the process loads once: lilv
// unloads a plug-in's library with its last instance).
std::vector<double> CreationCost(Subject& s, int n) {
    return Isolated(2, [&] {
        const std::unique_ptr<Instance> first = s.Make(Settings::kDefaults);
        const double before = ResidentKb();
        double seconds = 0;
        std::vector<std::unique_ptr<Instance>> all;
        for (int i = 0; i < n; ++i) {
            const auto start = Clock::now();
            all.push_back(s.Make(Settings::kDefaults));
            seconds += std::chrono::duration<double>(Clock::now() - start).count();
        }
        return std::vector<double>{(ResidentKb() - before) / n, seconds * 1000 / n};
    });
}

// ns per frame per instance, n instances running block by block in turn, `seconds` of audio
// each after a second to warm up: the least of three runs.
double FrameCost(Subject& s, Settings settings, int n, double seconds) {
    return Isolated(1, [&] {
        std::vector<std::unique_ptr<Instance>> all;
        for (int i = 0; i < n; ++i) all.push_back(s.Make(settings));
        auto run = [&](double audioSeconds) {
            const long blocks = std::max(1L, std::lround(audioSeconds * kRate / kBlock));
            const auto start = Clock::now();
            for (long b = 0; b < blocks; ++b)
                for (auto& instance : all) instance->Run();
            return std::chrono::duration<double>(Clock::now() - start).count() * 1e9 / (blocks * kBlock * n);
        };
        run(1);
        // The least of three: what the plug-in costs when the machine's other work stays out.
        double least = run(seconds);
        for (int i = 0; i < 2; ++i) least = std::min(least, run(seconds));
        return std::vector<double>{least};
    })[0];
}

void Cell(double v, const char* format = "%9.1f") {
    if (std::isnan(v))
        std::printf("%9s", "-");
    else
        std::printf(format, v);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BUILD_FOLDER [SECONDS [ONLY]]\n", argv[0]);
        return 2;
    }
    const std::string build = argv[1];
    const double seconds = argc > 2 ? std::atof(argv[2]) : 20;
    const std::string only = argc > 3 ? argv[3] : "";
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    host::Module module(build + "/OrvelComp.vst3");
    Lv2World world;
    world.LoadBundle(build + "/OrvelComp.lv2");
    Lv2Host lv2Host;
    const std::vector<std::pair<const char*, float>> lean = {{"type", 1}, {"color", 0}, {"auto_gain", 0}};

    std::vector<std::unique_ptr<Subject>> subjects;
    subjects.push_back(std::make_unique<Vst3Subject>(module, 2, 2));
    subjects.push_back(std::make_unique<Vst3Subject>(module, 1, 1));
    subjects.push_back(std::make_unique<Vst3Subject>(module, 1, 2));
    // Peers only where installed; then as asked.
    const struct {
        const char* label;
        const char* uri;
        bool ours;
    } lv2s[] = {
        {"Orvel-comp LV2 stereo", "https://www.brennwald-audio.example/plugins/orvel-comp", true},
        {"Orvel-comp LV2 mono", "https://www.brennwald-audio.example/plugins/orvel-comp/mono", true},
        {"x42 darc stereo", "http://gareus.org/oss/lv2/darc#stereo", false},
        {"x42 darc mono", "http://gareus.org/oss/lv2/darc#mono", false},
        {"LSP compressor stereo", "http://lsp-plug.in/plugins/lv2/compressor_stereo", false},
        {"LSP compressor mono", "http://lsp-plug.in/plugins/lv2/compressor_mono", false},
    };
    for (const auto& p : lv2s) {
        const LilvPlugin* plugin = world.Find(p.uri);
        if (!plugin) {
            std::printf("(%s not installed: %s)\n", p.label, p.uri);
            continue;
        }
        subjects.push_back(
            std::make_unique<Lv2Subject>(world, lv2Host, p.label, plugin, p.ours ? lean : decltype(lean){}));
    }

    std::erase_if(subjects, [&](const auto& s) { return s->name.find(only) == std::string::npos; });
    std::printf("48 kHz, %d-frame blocks of noise, 32-bit; %.0f s of audio per timed row\n\n", kBlock, seconds);
    std::printf("%-30s %27s %27s\n", "", "resident kB per instance", "ms to the first block");
    std::printf("%-30s %9s%9s%9s %9s%9s%9s\n", "plug-in", "1", "100", "400", "1", "100", "400");
    for (auto& s : subjects) {
        std::vector<double> kb, ms;
        for (int n : {1, 100, 400}) {
            const std::vector<double> cost = CreationCost(*s, n);
            kb.push_back(cost[0]);
            ms.push_back(cost[1]);
        }
        std::printf("%-30s ", s->name.c_str());
        for (double v : kb) Cell(v);
        std::printf(" ");
        for (double v : ms) Cell(v, "%9.3f");
        std::printf("\n");
    }

    std::printf("\n%-30s %36s %18s\n", "", "ns per frame, 1 instance", "per instance in turn");
    std::printf("%-30s %12s%12s%12s %9s%9s\n", "plug-in", "defaults", "VCA/C0/AG0", "bypassed", "100", "400");
    for (auto& s : subjects) {
        std::printf("%-30s ", s->name.c_str());
        std::printf("%3s", "");
        Cell(FrameCost(*s, Settings::kDefaults, 1, seconds));
        std::printf("%3s", "");
        Cell(s->hasLean ? FrameCost(*s, Settings::kLean, 1, seconds) : NAN);
        std::printf("%3s", "");
        Cell(s->hasBypass ? FrameCost(*s, Settings::kBypassed, 1, seconds) : NAN, "%9.2f");
        std::printf(" ");
        for (int n : {100, 400}) Cell(FrameCost(*s, Settings::kDefaults, n, std::max(0.5, seconds / 20)));
        std::printf("\n");
    }
    return 0;
}
