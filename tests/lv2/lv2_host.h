// A small LV2 host on lilv for the built bundle: one instance of the stereo or the mono
// plug-in, its ports on buffers of ours, time:Position events, port values by symbol, and
// lilv's own state and preset handling.
#pragma once

#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lv2/ports.h"

namespace orvel::test {

// URIs to numbers, as a host's map feature.
class UridMap {
public:
    // The map's handle is `this` and the feature's data pointer is `&mMap`, so the object must
    // stay at its address for as long as a plug-in may use the feature.
    UridMap() : mMap{this, &Map}, mFeature{LV2_URID__map, &mMap} {}
    LV2_URID operator()(const char* uri) { return Map(this, uri); }
    LV2_URID_Map* map() { return &mMap; }
    const LV2_Feature* feature() const { return &mFeature; }

private:
    // A known URI is looked up without allocating: the host maps while it runs the plug-in.
    static LV2_URID Map(LV2_URID_Map_Handle h, const char* uri) {
        auto& ids = static_cast<UridMap*>(h)->mIds;
        if (const auto it = ids.find(std::string_view(uri)); it != ids.end()) return it->second;
        // Numbers count up from 1, since LV2 keeps 0 for "no URID". Nothing is erased, so size + 1
        // is always free: the first URI gets 1, the second 2.
        return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
    }
    // `std::less<>` lets `find` compare a string_view with the keys directly. With the default
    // comparator the lookup would need a temporary std::string.
    std::map<std::string, LV2_URID, std::less<>> mIds;
    LV2_URID_Map mMap;
    LV2_Feature mFeature;
};

// The world with LV2's own vocabularies and only our bundle from the build tree.
class World {
public:
    // Built on the first call and shared from then on, so all instances and the forge agree on the
    // URIDs. If the constructor throws, the next call tries again.
    static World& Get() {
        static World world;
        return world;
    }
    LilvWorld* world() const { return mWorld; }
    // Matches by the URI's text, not by the address of `p`, so a copy of a table entry works too.
    // Gives null for a URI outside lv2::kPlugins.
    const LilvPlugin* plugin(const lv2::Plugin& p = lv2::kStereo) const {
        for (size_t i = 0; i < std::size(lv2::kPlugins); ++i)
            if (std::string_view(p.uri) == lv2::kPlugins[i].uri) return mPlugins[i];
        return nullptr;
    }
    UridMap& urids() { return mUrids; }
    // The caller owns the node and releases it with lilv_node_free.
    LilvNode* Uri(const char* uri) { return lilv_new_uri(mWorld, uri); }

private:
    World() : mWorld(lilv_world_new()) {
        // The object stays loaded for the whole run: what the libraries it brought in keep
        // for their lifetime would otherwise be reported as leaks of an unknown module when
        // lilv unloads it.
        dlopen(ORVEL_LV2_BUNDLE "/OrvelComp.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        lilv_world_load_specifications(mWorld);
        lilv_world_load_plugin_classes(mWorld);
        // The slash at the end matters: lilv takes a bundle as a directory URI and resolves the
        // files in it against that.
        LilvNode* bundle = lilv_new_file_uri(mWorld, nullptr, ORVEL_LV2_BUNDLE "/");
        lilv_world_load_bundle(mWorld, bundle);
        lilv_node_free(bundle);
        for (size_t i = 0; i < std::size(lv2::kPlugins); ++i) mPlugins[i] = Find(lv2::kPlugins[i].uri);
    }
    // The node serves the lookup and is freed at once; the plug-in belongs to the world and isn't
    // freed here. Throwing on a miss means that a finished World has no null in mPlugins.
    const LilvPlugin* Find(const char* address) {
        LilvNode* uri = lilv_new_uri(mWorld, address);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(mWorld), uri);
        lilv_node_free(uri);
        if (!plugin) throw std::runtime_error(std::string("the bundle in " ORVEL_LV2_BUNDLE " offers no ") + address);
        return plugin;
    }
    LilvWorld* mWorld;
    // Same order as lv2::kPlugins: plugin() finds the index there and uses it here.
    const LilvPlugin* mPlugins[std::size(lv2::kPlugins)] = {};
    UridMap mUrids;
};

// The transport as one time:Position object.
struct Position {
    // The fields are sent as they are, nothing is derived, so the caller keeps them consistent. At
    // 48000 Hz and 120 bpm a beat is 24000 frames, so bar 1, beat 0 in 4/4 goes with frame 96000.
    double bpm = 120, beatsPerBar = 4, beatUnit = 4, speed = 1;
    int64_t bar = 0;
    double barBeat = 0;
    int64_t frame = 0;
};

// The mixer strip's queue_draw feature, counting the plug-in's requests.
class QueueDraw {
public:
    // The plug-in gets pointers into this object, so it has to outlive the instance it was passed
    // to as `extra`.
    QueueDraw() : mQueue{this, &Queue}, mFeature{lv2::kInlineDisplayQueueDrawUri, &mQueue} {}
    const LV2_Feature* feature() const { return &mFeature; }
    int requests() const { return mRequests; }

private:
    struct Data {
        void* handle;
        void (*queue_draw)(void*);
    };
    static void Queue(void* handle) { ++static_cast<QueueDraw*>(handle)->mRequests; }
    int mRequests = 0;
    Data mQueue;
    LV2_Feature mFeature;
};

// The constructor connects the control, meter and event ports to members and activates; the audio
// ports follow in Prepare, which has to come before a run. The plug-in holds raw pointers to the
// members, hence no copying.
class Lv2Instance {
public:
    // `withMap` false: a host without urid:map. `maxBlock` > 0: the host tells its largest
    // block through the options feature (bufsz:maxBlockLength). `extra`: one more feature.
    explicit Lv2Instance(double rate, bool withMap = true, const lv2::Plugin& plugin = lv2::kStereo,
                         int32_t maxBlock = 0, const LV2_Feature* extra = nullptr)
        : mPlugin(plugin), mPorts(plugin.ports) {
        World& w = World::Get();
        // The options, their feature and `maxBlock` live on the constructor's stack, so the
        // plug-in can read them during instantiation but not later. The zeroed second entry ends
        // the list.
        const LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, w.urids()(LV2_BUF_SIZE__maxBlockLength),
                                               sizeof maxBlock, w.urids()(LV2_ATOM__Int), &maxBlock},
                                              {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
        // Room for three features and the null that ends the list. With the map and `extra` but no
        // block size, slots 0 and 1 are filled and slot 2 is the end.
        const LV2_Feature* features[4] = {};
        int n = 0;
        if (withMap) features[n++] = w.urids().feature();
        if (maxBlock > 0) features[n++] = &optionsFeature;
        if (extra) features[n++] = extra;
        mInstance = lilv_plugin_instantiate(w.plugin(mPlugin), rate, features);
        if (!mInstance) throw std::runtime_error("instantiate refused");
        // A parameter's id is also its port index: values are stored by id here and connected by
        // port number below. Enabled() is the last control port and is set separately.
        for (const ParameterDescription& p : ParameterTable(plugin.edition))
            mControls[p.id] = static_cast<float>(p.defaultValue);
        mControls[mPorts.Enabled()] = 1;
        for (uint32_t i = 0; i <= mPorts.Enabled(); ++i) Connect(i, &mControls[i]);
        Connect(mPorts.GainReduction(), &mGainReduction);
        Connect(mPorts.Latency(), &mLatency);
        // 4096 bytes, or 512 words of 8. The size must not change after the connection below, as a
        // reallocation would leave the port on freed memory.
        mEvents.resize(4096 / sizeof(uint64_t));
        Connect(mPorts.Control(), mEvents.data());
        lilv_instance_activate(mInstance);
    }
    ~Lv2Instance() {
        lilv_instance_deactivate(mInstance);
        lilv_instance_free(mInstance);
    }
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    void Connect(uint32_t port, void* data) { lilv_instance_connect_port(mInstance, port, data); }
    // The port is connected to this very float, so a write takes effect at the next run without
    // reconnecting. `port` isn't checked and must be at most Enabled().
    float& Control(uint32_t port) { return mControls[port]; }
    float GainReduction() const { return mGainReduction; }
    float Latency() const { return mLatency; }
    LilvInstance* instance() const { return mInstance; }
    const lv2::Plugin& plugin() const { return mPlugin; }
    int Channels() const { return mPorts.channels; }
    void KeepKeyUnconnected() { mKeyConnected = false; }
    // Prepare doesn't connect this port again, so positions passed to later runs are still written
    // to mEvents but don't reach the plug-in.
    void DisconnectControl() { Connect(mPorts.Control(), nullptr); }
    void DisconnectOutputs() {
        Connect(mPorts.GainReduction(), nullptr);
        Connect(mPorts.Latency(), nullptr);
    }

    // One run of `n` frames on the buffers (the first Channels() of each are used); with a
    // position, that event first.
    void Run(float* const in[2], float* const key[2], float* const out[2], uint32_t n,
             const std::optional<Position>& position = std::nullopt) {
        Prepare(in, key, out, position);
        lilv_instance_run(mInstance, n);
    }
    // What the host does before a run: the events written, the buffers connected.
    void Prepare(float* const in[2], float* const key[2], float* const out[2],
                 const std::optional<Position>& position = std::nullopt) {
        // Written anew for each run, so a position from the previous block isn't delivered twice.
        WriteEvents(position);
        for (int c = 0; c < mPorts.channels; ++c) {
            Connect(mPorts.Input(c), in[c]);
            Connect(mPorts.Output(c), out[c]);
            // `key` itself may be null, and is tested before it is indexed. `in` and `out` have no
            // such test and must be given.
            Connect(mPorts.Key(c), mKeyConnected && key ? key[c] : nullptr);
        }
    }

    // The port values as lilv saves them; restored through lilv into another instance.
    LilvState* SaveState() {
        World& w = World::Get();
        // The four nulls are lilv's directories for state files, none of which is given here.
        // Values come through GetPortValue; the caller frees the state with lilv_state_free.
        return lilv_state_new_from_instance(w.plugin(mPlugin), mInstance, w.urids().map(), nullptr, nullptr, nullptr,
                                            nullptr, &GetPortValue, this, 0, nullptr);
    }
    // The values land in mControls through SetPortValue, so the plug-in sees them on its ports at
    // the next run.
    void RestoreState(const LilvState* state) { lilv_state_restore(state, mInstance, &SetPortValue, this, 0, nullptr); }

private:
    void WriteEvents(const std::optional<Position>& p) {
        UridMap& u = World::Get().urids();
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, u.map());
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(mEvents.data()),
                                  mEvents.size() * sizeof(uint64_t));
        LV2_Atom_Forge_Frame seq, obj;
        // Unit 0 means the event times are in frames. Without a position this header is all that
        // gets written: a valid, empty sequence.
        lv2_atom_forge_sequence_head(&forge, &seq, 0);
        if (p) {
            // The time stamp has to come before the event's body. Frame 0 puts the position at the
            // start of the block.
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &obj, 0, u(LV2_TIME__Position));
            lv2_atom_forge_key(&forge, u(LV2_TIME__frame));
            lv2_atom_forge_long(&forge, p->frame);
            lv2_atom_forge_key(&forge, u(LV2_TIME__speed));
            lv2_atom_forge_float(&forge, static_cast<float>(p->speed));
            lv2_atom_forge_key(&forge, u(LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float(&forge, static_cast<float>(p->bpm));
            lv2_atom_forge_key(&forge, u(LV2_TIME__beatsPerBar));
            lv2_atom_forge_float(&forge, static_cast<float>(p->beatsPerBar));
            lv2_atom_forge_key(&forge, u(LV2_TIME__beatUnit));
            // The value types differ on purpose of the message: Long, Float, Int and Double all
            // occur in it. A beat unit of 4.0 goes out as the integer 4.
            lv2_atom_forge_int(&forge, static_cast<int32_t>(p->beatUnit));
            lv2_atom_forge_key(&forge, u(LV2_TIME__bar));
            lv2_atom_forge_long(&forge, p->bar);
            lv2_atom_forge_key(&forge, u(LV2_TIME__barBeat));
            lv2_atom_forge_double(&forge, p->barBeat);
            // Frames nest like a stack, so the object is closed before the sequence that holds it.
            lv2_atom_forge_pop(&forge, &obj);
        }
        lv2_atom_forge_pop(&forge, &seq);
    }

    static const void* GetPortValue(const char* symbol, void* self, uint32_t* size, uint32_t* type) {
        auto* me = static_cast<Lv2Instance*>(self);
        const int port = me->PortOf(symbol);
        // Ports above Enabled(), such as the meters, and unknown symbols (-1) yield null and so no
        // value.
        if (port < 0 || port > static_cast<int>(me->mPorts.Enabled())) return nullptr;
        *size = sizeof(float);
        *type = World::Get().urids()("http://lv2plug.in/ns/ext/atom#Float");
        return &me->mControls[port];
    }
    static void SetPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
        auto* me = static_cast<Lv2Instance*>(self);
        const int port = me->PortOf(symbol);
        UridMap& u = World::Get().urids();
        if (port < 0 || port > static_cast<int>(me->mPorts.Enabled())) return;
        // Numbers in a state may come in several types: an Int 2 is stored as 2.0f. Type and size
        // must both match, otherwise the port keeps its value.
        if (type == u("http://lv2plug.in/ns/ext/atom#Float") && size == sizeof(float))
            me->mControls[port] = *static_cast<const float*>(value);
        else if (type == u("http://lv2plug.in/ns/ext/atom#Double") && size == sizeof(double))
            me->mControls[port] = static_cast<float>(*static_cast<const double*>(value));
        else if (type == u("http://lv2plug.in/ns/ext/atom#Int") && size == sizeof(int32_t))
            me->mControls[port] = static_cast<float>(*static_cast<const int32_t*>(value));
    }
    int PortOf(const char* symbol) const {
        World& w = World::Get();
        LilvNode* s = lilv_new_string(w.world(), symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(w.plugin(mPlugin), s);
        lilv_node_free(s);
        // A miss is -1 because 0 is a valid port index.
        return port ? static_cast<int>(lilv_port_get_index(w.plugin(mPlugin), port)) : -1;
    }

    // A reference, so the description passed in must outlive the instance.
    const lv2::Plugin& mPlugin;
    lv2::PortMap mPorts;
    LilvInstance* mInstance = nullptr;
    float mControls[kNumProParams + 1] = {};
    // Starting at -1 lets a test tell whether the plug-in has written to these ports at all.
    float mGainReduction = -1, mLatency = -1;
    bool mKeyConnected = true;
    std::vector<uint64_t> mEvents;  // 8-byte aligned, as atoms want
};

}  // namespace orvel::test
