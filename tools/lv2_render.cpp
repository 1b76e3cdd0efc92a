/*
 * Hosts one LV2 instance through liblilv. The constructor loads the bundle, starts the plug-in and
 * ties its control, meter, latency and event ports to memory this object owns, so the setters only
 * store values that the next run reads. Each run rebuilds the event sequence, connects the
 * caller's audio buffers and then processes the block. The URI map is shared: the plug-in and the
 * event writer must get the same number for the same URI.
 */
#include "tools/lv2_render.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "lv2/ports.h"
#include "tools/failure.h"
#include "tools/instance.h"

namespace orvel::tool {

namespace fs = std::filesystem;

// An explicit path is only made absolute, not checked here, so a wrong one fails later in the
// constructor. Otherwise the first candidate folder that holds the plug-in's binary wins.
fs::path FindLv2Bundle(const std::optional<std::string>& explicitPath) {
    if (explicitPath) return fs::absolute(*explicitPath);
    std::string looked;
    for (const fs::path& vst3 : DefaultBundleCandidates()) {
        const fs::path candidate = vst3.parent_path() / "OrvelComp.lv2";
        // With an error code, a candidate that can't be examined counts as absent instead of
        // throwing, and the search goes on.
        std::error_code ec;
        if (fs::exists(candidate / lv2::kBinaryName, ec)) return candidate;
        looked += (looked.empty() ? "" : ", ") + candidate.string();
    }
    PluginError("no OrvelComp.lv2 found (looked in " + looked +
                "); build it with ./scripts/build or pass --plugin PATH");
}

// The plug-in is handed the address of mapFeature, which points to map, which points back to this
// object. It must therefore stay where it was built, hence the unique_ptr.
struct Lv2Render::World {
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this, &Map};
    LV2_Feature mapFeature{LV2_URID__map, &map};

    static LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri) {
        auto& ids = static_cast<World*>(handle)->ids;
        // Numbers start at 1 because LV2 reserves 0 for a failed mapping. The first URI gets 1,
        // the next 2, and asking for the first again returns 1, since emplace keeps an existing
        // entry.
        return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
    }
    ~World() {
        // Null when the constructor threw before instantiating. The instance has to go before the
        // world it came from.
        if (instance) {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        lilv_world_free(world);
    }
};

Lv2Render::Lv2Render(const fs::path& bundle, const lv2::Plugin& plugin, double rate)
    : world_(std::make_unique<World>()),
      ports_(plugin.ports),
      controls_(plugin.ports.Enabled() + 1, 0.0f),
      events_(4096 / sizeof(std::uint64_t)) {
    World& w = *world_;
    lilv_world_load_specifications(w.world);
    lilv_world_load_plugin_classes(w.world);
    // The trailing slash marks the URI as a folder, which lilv needs to resolve the bundle's
    // files.
    LilvNode* bundleUri = lilv_new_file_uri(w.world, nullptr, (bundle.string() + "/").c_str());
    lilv_world_load_bundle(w.world, bundleUri);
    lilv_node_free(bundleUri);
    LilvNode* uri = lilv_new_uri(w.world, plugin.uri);
    w.plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w.world), uri);
    lilv_node_free(uri);
    if (!w.plugin) PluginError("the LV2 bundle " + bundle.string() + " offers no " + plugin.name);
    const LV2_Feature* features[] = {&w.mapFeature, nullptr};
    w.instance = lilv_plugin_instantiate(w.plugin, rate, features);
    if (!w.instance)
        PluginError("the LV2 plug-in in " + bundle.string() + " refused to start at " +
                    std::to_string(static_cast<long>(rate)) + " Hz");
    // Every control at its default, as the bundle describes it.
    std::vector<float> defaults(lilv_plugin_get_num_ports(w.plugin), 0.0f);
    // Covers every port, with NaN where the bundle gives no default; only the controls up to
    // Enabled are copied from it.
    lilv_plugin_get_port_ranges_float(w.plugin, nullptr, nullptr, defaults.data());
    for (std::uint32_t i = 0; i <= ports_.Enabled() && i < defaults.size(); ++i) controls_[i] = defaults[i];
    // The plug-in keeps these addresses, so controls_ must not be resized from here on.
    for (std::uint32_t i = 0; i <= ports_.Enabled(); ++i) lilv_instance_connect_port(w.instance, i, &controls_[i]);
    lilv_instance_connect_port(w.instance, ports_.GainReduction(), &gainReduction_);
    lilv_instance_connect_port(w.instance, ports_.Latency(), &latency_);
    lilv_instance_connect_port(w.instance, ports_.Control(), events_.data());
    lilv_instance_activate(w.instance);
}

Lv2Render::~Lv2Render() = default;

// Enabled itself and any index beyond it are ignored, so the switch changes only through
// SetEnabled.
void Lv2Render::SetControl(std::uint32_t index, float plain) {
    if (index < ports_.Enabled()) controls_[index] = plain;
}

void Lv2Render::SetEnabled(bool enabled) { controls_[ports_.Enabled()] = enabled ? 1.0f : 0.0f; }

// Starts the buffer over for each block, so events of an earlier block are not delivered again.
void Lv2Render::WriteEvents() {
    World& w = *world_;
    auto u = [&](const char* uri) { return World::Map(&w, uri); };
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &w.map);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(events_.data()),
                              events_.size() * sizeof(std::uint64_t));
    LV2_Atom_Forge_Frame sequence, object;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    if (transport_) {
        // Stamped at frame 0, so the position holds from the first sample of the block.
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &object, 0, u(LV2_TIME__Position));
        lv2_atom_forge_key(&forge, u(LV2_TIME__frame));
        lv2_atom_forge_long(&forge, 0);
        lv2_atom_forge_key(&forge, u(LV2_TIME__speed));
        lv2_atom_forge_float(&forge, 1.0f);
        lv2_atom_forge_key(&forge, u(LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float(&forge, static_cast<float>(transport_->bpm));
        lv2_atom_forge_key(&forge, u(LV2_TIME__beatsPerBar));
        lv2_atom_forge_float(&forge, static_cast<float>(transport_->numerator));
        lv2_atom_forge_key(&forge, u(LV2_TIME__beatUnit));
        lv2_atom_forge_int(&forge, transport_->denominator);
        lv2_atom_forge_key(&forge, u(LV2_TIME__bar));
        lv2_atom_forge_long(&forge, 0);
        lv2_atom_forge_key(&forge, u(LV2_TIME__barBeat));
        lv2_atom_forge_double(&forge, 0.0);
        lv2_atom_forge_pop(&forge, &object);
        transport_.reset();  // the plug-in runs the transport on from there
    }
    // Without a transport this still leaves a valid, empty sequence for the plug-in to read.
    lv2_atom_forge_pop(&forge, &sequence);
}

void Lv2Render::Run(float* const in[2], float* const key[2], float* const out[2], std::uint32_t frames) {
    World& w = *world_;
    WriteEvents();
    for (std::uint32_t c = 0; c < 2; ++c) {
        lilv_instance_connect_port(w.instance, ports_.Input(c), in[c]);
        lilv_instance_connect_port(w.instance, ports_.Output(c), out[c]);
        // key is read only when UseKey turned it on; otherwise the caller may pass null.
        lilv_instance_connect_port(w.instance, ports_.Key(c), key_ ? key[c] : nullptr);
    }
    lilv_instance_run(w.instance, frames);
}

}  // namespace orvel::tool
