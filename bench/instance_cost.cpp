// What one instance costs to hold and to create, as a session with many tracks sees it:
// N instances of a built bundle, each made, set up (48 kHz, 512-frame blocks) and run for
// one block of noise with its defaults, kept alive together. Prints the resident memory
// they added and the time from creating each to the end of its first block.
//   orvel_instance_cost vst3 BUNDLE.vst3 [N]      through our VST 3 host
//   orvel_instance_cost lv2 BUNDLE.lv2 URI [N]    through liblilv
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/process_memory.h"
#include "host/module.h"
#include "host/plugin.h"
#include "tools/vst3_class_id.h"

namespace {

constexpr int kBlock = 512;
constexpr double kRate = 48000;
using Clock = std::chrono::steady_clock;

using orvel::bench::ResidentKb;

std::vector<float> Noise(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(kBlock);
    for (float& x : v) x = d(rng);
    return v;
}

struct Tally {
    double kbBefore = ResidentKb();
    double seconds = 0;
    void Report(const char* face, int n) const {
        std::printf("%s: %d instances, %.1f kB resident and %.3f ms from creation to the first block's end each\n",
                    face, n, (ResidentKb() - kbBefore) / n, seconds * 1000 / n);
    }
};

int Vst3(const char* bundle, int n) {
    host::Module module(bundle);
    {  // one before counting: what every process loads once (libraries, fonts) is not an instance's
        host::Plugin warm(module, orvel::kClassId);
        warm.start(kRate, kBlock);
    }
    std::vector<float> l = Noise(1), r = Noise(2), outL(kBlock), outR(kBlock);
    Tally tally;
    std::vector<std::unique_ptr<host::Plugin>> plugins;
    for (int i = 0; i < n; ++i) {
        const auto start = Clock::now();
        auto p = std::make_unique<host::Plugin>(module, orvel::kClassId);
        p->start(kRate, kBlock);
        host::AudioBlock<float> b;
        b.numSamples = kBlock;
        b.inputs = {{l.data(), r.data()}, {}};
        b.outputs = {{outL.data(), outR.data()}};
        p->process(b);
        tally.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        plugins.push_back(std::move(p));
    }
    tally.Report("VST 3", n);
    return 0;
}

// URIs to numbers, as a host's map feature.
std::map<std::string, LV2_URID> gUrids;
LV2_URID Map(LV2_URID_Map_Handle, const char* uri) { return gUrids.emplace(uri, gUrids.size() + 1).first->second; }

int Lv2(const char* bundle, const char* uri, int n) {
    LilvWorld* world = lilv_world_new();
    std::string path = std::string(bundle) + "/";
    LilvNode* bundleNode = lilv_new_file_uri(world, nullptr, path.c_str());
    lilv_world_load_specifications(world);
    lilv_world_load_plugin_classes(world);
    lilv_world_load_bundle(world, bundleNode);
    LilvNode* uriNode = lilv_new_uri(world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
    if (!plugin) {
        std::fprintf(stderr, "no plug-in %s in %s\n", uri, bundle);
        return 1;
    }
    LV2_URID_Map map{nullptr, &Map};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> mins(ports), maxs(ports), defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
    LilvNode* audioClass = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LILV_URI_INPUT_PORT);

    // Every instance reads the same inputs and writes over the same outputs.
    std::vector<std::vector<float>> audio;
    std::vector<float> controls(ports);
    LV2_Atom_Sequence events{{sizeof(LV2_Atom_Sequence_Body), Map(nullptr, LV2_ATOM__Sequence)}, {0, 0}};
    auto connect = [&](LilvInstance* instance) {
        for (uint32_t i = 0; i < ports; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            if (lilv_port_is_a(plugin, port, audioClass)) {
                lilv_instance_connect_port(instance, i, audio[i].data());
            } else if (lilv_port_is_a(plugin, port, atomClass)) {
                lilv_instance_connect_port(instance, i, &events);
            } else {
                controls[i] = std::isnan(defaults[i]) ? 0 : defaults[i];
                lilv_instance_connect_port(instance, i, &controls[i]);
            }
        }
    };
    for (uint32_t i = 0; i < ports; ++i) audio.push_back(Noise(i));
    // One before counting, kept: lilv unloads the plug-in's library with its last instance.
    LilvInstance* warm = lilv_plugin_instantiate(plugin, kRate, features);
    connect(warm);
    lilv_instance_activate(warm);
    lilv_instance_run(warm, kBlock);
    Tally tally;
    std::vector<LilvInstance*> instances;
    for (int i = 0; i < n; ++i) {
        const auto start = Clock::now();
        LilvInstance* instance = lilv_plugin_instantiate(plugin, kRate, features);
        if (!instance) {
            std::fprintf(stderr, "instance %d refused\n", i);
            return 1;
        }
        connect(instance);
        lilv_instance_activate(instance);
        lilv_instance_run(instance, kBlock);
        tally.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        instances.push_back(instance);
    }
    tally.Report("LV2", n);
    instances.push_back(warm);
    for (LilvInstance* instance : instances) {
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    (void)inputClass;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "vst3") == 0) return Vst3(argv[2], argc > 3 ? std::atoi(argv[3]) : 100);
    if (argc >= 4 && std::strcmp(argv[1], "lv2") == 0)
        return Lv2(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 100);
    std::fprintf(stderr, "usage: %s vst3 BUNDLE.vst3 [N] | lv2 BUNDLE.lv2 URI [N]\n", argv[0]);
    return 2;
}
