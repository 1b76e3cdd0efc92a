/*
 * Fits one IPlug core to the CLAP plug-in interface. The constructor fills the clap_plugin struct
 * with functions that find the instance again through PlugClap::Of, and Extension hands out
 * constant tables that do the same. For a block, Process turns the host's parameter events into
 * ramps, sets the time, gathers channel pointers by the core's layout, runs the core and sends
 * waiting edits. Edits of the editor reach the host through a ring, backed by one pending slot per
 * parameter, and leave in Process or Flush. Loading a state or preset changes the core first and
 * then asks the host to read the values again.
 */
#include "clap_face/plug_clap.h"

#include "clap/state_context.h"
#include "framework/typed_value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

namespace iplug {

using namespace clap;

namespace {

// ---- The tables hosts call: each entry finds its instance and forwards -----------------------

PlugClap& Self(const clap_plugin* p) { return PlugClap::Of(p); }

// Null output pointers are turned away here, so most methods can take references; ValueToText
// checks its own buffer.
const clap_plugin_params kParamsTable{
    [](const clap_plugin* p) { return Self(p).ParamCount(); },
    [](const clap_plugin* p, uint32_t i, clap_param_info* info) { return info && Self(p).ParamInfo(i, *info); },
    [](const clap_plugin* p, clap_id id, double* v) { return v && Self(p).ParamValue(id, *v); },
    [](const clap_plugin* p, clap_id id, double v, char* out, uint32_t n) {
        return Self(p).ValueToText(id, v, out, n);
    },
    [](const clap_plugin* p, clap_id id, const char* text, double* v) {
        return text && v && Self(p).TextToValue(id, text, *v);
    },
    [](const clap_plugin* p, const clap_input_events* in, const clap_output_events* out) { Self(p).Flush(in, out); },
};

// The stream's function pointer is tested here because Save and Load call it unchecked.
const clap_plugin_state kStateTable{
    [](const clap_plugin* p, const clap_ostream* s) { return s && s->write && Self(p).Save(*s); },
    [](const clap_plugin* p, const clap_istream* s) { return s && s->read && Self(p).Load(*s); },
};

// Every context gets the same bytes: nothing in the state depends on why it is saved.
const clap_plugin_state_context kStateContextTable{
    [](const clap_plugin* p, const clap_ostream* s, uint32_t) { return s && s->write && Self(p).Save(*s); },
    [](const clap_plugin* p, const clap_istream* s, uint32_t) { return s && s->read && Self(p).Load(*s); },
};

// Nothing is tested at this point: LoadPreset handles a null key itself and reports it to the host
// as a failed load.
const clap_plugin_preset_load kPresetLoadTable{
    [](const clap_plugin* p, uint32_t kind, const char* location, const char* key) {
        return Self(p).LoadPreset(kind, location, key);
    },
};

const clap_plugin_audio_ports kAudioPortsTable{
    [](const clap_plugin* p, bool isInput) { return Self(p).PortCount(isInput); },
    [](const clap_plugin* p, uint32_t i, bool isInput, clap_audio_port_info* info) {
        return info && Self(p).PortInfo(i, isInput, *info);
    },
};

const clap_plugin_audio_ports_config kAudioPortsConfigTable{
    [](const clap_plugin* p) { return Self(p).ConfigCount(); },
    [](const clap_plugin* p, uint32_t i, clap_audio_ports_config* c) { return c && Self(p).ConfigInfo(i, *c); },
    [](const clap_plugin* p, clap_id id) { return Self(p).SelectConfig(id); },
};

// A negative value is raised to 0 before the cast, which would otherwise turn -1 into 4294967295
// samples.
const clap_plugin_latency kLatencyTable{
    [](const clap_plugin* p) { return static_cast<uint32_t>(std::max(Self(p).Core().GetLatency(), 0)); },
};

const clap_plugin_tail kTailTable{
    [](const clap_plugin* p) { return static_cast<uint32_t>(std::max(Self(p).Core().GetTailSamples(), 0)); },
};

// The same signal path in real time and offline: nothing to switch.
const clap_plugin_render kRenderTable{
    [](const clap_plugin*) { return false; },
    [](const clap_plugin*, int32_t mode) { return mode == render::kRealtime || mode == render::kOffline; },
};

// Cuts to what fits and terminates the result: "Stereo" in a buffer of 4 becomes "Ste". With
// capacity 0 there is no room even for the terminator, and `capacity - 1` would wrap around.
void CopyText(const std::string& text, char* out, size_t capacity) {
    if (capacity == 0) return;
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

const char* PortType(int channels) { return channels == 1 ? kPortMono : (channels == 2 ? kPortStereo : ""); }

// Goes by the main channels alone; a key shows up in the config's port count instead.
const char* ConfigName(const ChannelLayout& l) {
    if (l.in == 2 && l.out == 2) return "Stereo";
    if (l.in == 1 && l.out == 1) return "Mono";
    if (l.in == 1 && l.out == 2) return "Mono to stereo";
    return "Other";
}

// A frame in the block as the core counts them; times past INT32_MAX stay past the end.
int FrameOf(uint32_t time) { return static_cast<int>(std::min<uint32_t>(time, std::numeric_limits<int>::max())); }

// PARAM_VALUE and PARAM_MOD share their layout up to the value.
static_assert(offsetof(clap_event_param_value, value) == offsetof(clap_event_param_mod, amount));
// Together the two asserts let IsParamEvent test one size for both types, and let CollectRamp read
// a modulation event through the value struct.
static_assert(sizeof(clap_event_param_value) == sizeof(clap_event_param_mod));

// To be passed before a header is cast to a parameter event. Type numbers mean something just
// within their event space, and an event shorter than the struct would be read past its end.
bool IsParamEvent(const clap_event_header* e, uint16_t type) {
    return e && e->space_id == kCoreEventSpaceId && e->type == type && e->size >= sizeof(clap_event_param_value);
}

// All a stream holds, up to `limit` bytes, however little each read moves; false on a read error.
bool ReadAll(const clap_istream& stream, size_t limit, std::vector<uint8_t>& chunk) {
    // The buffer takes its full limit at once, so the loop can read straight into it; it is cut to
    // the real length at the end.
    chunk.resize(limit);
    size_t got = 0;
    while (got < chunk.size()) {
        const int64_t read = stream.read(&stream, chunk.data() + got, chunk.size() - got);
        // A stream that claims more than it was asked for is treated as an error, since `got`
        // would run past the buffer.
        if (read < 0 || static_cast<uint64_t>(read) > chunk.size() - got) return false;
        // Zero marks the end of the stream and is a normal way out.
        if (read == 0) break;
        got += static_cast<size_t>(read);
    }
    chunk.resize(got);
    return true;
}

}  // namespace

// mGui is handed a reference to the core, so mCore has to be initialised before it.
PlugClap::PlugClap(std::unique_ptr<IPlug> core, const clap_plugin_descriptor* desc, const clap_host* host)
    : mCore(std::move(core)), mHost(host), mGui(*mCore, host) {
    mCore->SetHost(this);
    mPlugin.desc = desc;
    mPlugin.plugin_data = this;
    mPlugin.init = [](const clap_plugin* p) { return Self(p).Init(); };
    // The order matters: the editor session refers to the core and goes first, then the core's
    // idle timer stops, and only then is the memory freed.
    mPlugin.destroy = [](const clap_plugin* p) {
        PlugClap* self = &Self(p);
        self->mGui.Destroy();
        self->mCore->StopIdle();
        delete self;
    };
    mPlugin.activate = [](const clap_plugin* p, double rate, uint32_t minFrames, uint32_t maxFrames) {
        return Self(p).Activate(rate, minFrames, maxFrames);
    };
    mPlugin.deactivate = [](const clap_plugin* p) { Self(p).Deactivate(); };
    mPlugin.start_processing = [](const clap_plugin* p) { return Self(p).StartProcessing(); };
    mPlugin.stop_processing = [](const clap_plugin* p) { Self(p).StopProcessing(); };
    mPlugin.reset = [](const clap_plugin* p) { Self(p).Reset(); };
    mPlugin.process = [](const clap_plugin* p, const clap_process* process) {
        return process ? Self(p).Process(*process) : status::kError;
    };
    mPlugin.get_extension = [](const clap_plugin* p, const char* id) { return id ? Self(p).Extension(id) : nullptr; };
    mPlugin.on_main_thread = [](const clap_plugin*) {};

    // Stereo, mono, mono to stereo: each (in, out) once, with the widest key it offers.
    for (const ChannelLayout& l : mCore->Layouts()) {
        // Compares channel counts without the key. It serves twice: to skip a pair that is already
        // listed, and to find the other layouts of the same pair.
        const auto same = [&](const ChannelLayout& c) { return c.in == l.in && c.out == l.out; };
        if (std::any_of(mConfigs.begin(), mConfigs.end(), same)) continue;
        ChannelLayout widest = l;
        for (const ChannelLayout& k : mCore->Layouts())
            if (same(k) && k.key > widest.key) widest = k;
        // Layouts of (2, 2, key 0), (2, 2, key 2) and (1, 1, key 0) give two configs: (2, 2, key
        // 2) and (1, 1, key 0). The position in this list is the config id the host uses, so the
        // order must not change later.
        mConfigs.push_back(widest);
    }
    int ins = 0, outs = 0;
    for (const auto& b : mCore->InputBuses()) ins += b.channels;
    for (const auto& b : mCore->OutputBuses()) outs += b.channels;
    // Sized once for the channels of all buses, so that Process can fill the arrays without
    // allocating. The key's pointers follow the main input's in mIn, so both together have to fit.
    mIn.assign(ins, nullptr);
    mOut.assign(outs, nullptr);
    // One slot per parameter and a last one for Bypass, as PendingOf counts them.
    mPending = std::make_unique<Pending[]>(static_cast<size_t>(mCore->NParams()) + 1);
}

// ---- Lifecycle -------------------------------------------------------------------------------

bool PlugClap::Init() {
    // Extensions are asked for here and not in the constructor because CLAP forbids get_extension
    // before init.
    if (mHost && mHost->get_extension) {
        const auto ask = [this](const char* id) { return mHost->get_extension(mHost, id); };
        mHostParams = static_cast<const clap_host_params*>(ask(ext::kParams));
        mHostPresetLoad = static_cast<const clap_host_preset_load*>(ask(ext::kPresetLoad));
        if (!mHostPresetLoad) mHostPresetLoad = static_cast<const clap_host_preset_load*>(ask(ext::kPresetLoadCompat));
        mHostThreadCheck = static_cast<const clap_host_thread_check*>(ask(ext::kThreadCheck));
        mHostLatency = static_cast<const clap_host_latency*>(ask(ext::kLatency));
        // Both functions or neither: IsMainThread and IsAudioThread call them without a test, so
        // the core is given this object just when both exist.
        if (mHostThreadCheck && mHostThreadCheck->is_main_thread && mHostThreadCheck->is_audio_thread)
            mCore->SetHostThreads(this);
    }
    mGui.Init();  // offers the host's loop: before the idle timer picks its clock
    mCore->StartIdle();
    return true;
}

bool PlugClap::Activate(double sampleRate, uint32_t, uint32_t maxFrames) {
    // Clamped, as a larger count would turn negative in an int.
    const int frames = static_cast<int>(std::min<uint32_t>(maxFrames, std::numeric_limits<int>::max()));
    // Read before SetupProcessing, which may change it, so that the two can be compared
    // afterwards.
    const int latency = mCore->GetLatency();
    if (mCore->SetupProcessing(sampleRate, frames) != IPlug::ESetup::kOk) return false;
    // The one moment the host may hear of a new latency.
    if (mCore->GetLatency() != latency && mHostLatency && mHostLatency->changed) mHostLatency->changed(mHost);
    // Set once the setup has succeeded; from here until Deactivate, SelectConfig refuses to change
    // the layout.
    mActive = true;
    return true;
}

void PlugClap::Deactivate() {
    mCore->StopProcessing();
    mActive = false;
}

// The core runs whatever block comes: nothing to switch.
bool PlugClap::StartProcessing() { return true; }

void PlugClap::StopProcessing() {}

// On the audio thread, between blocks.
void PlugClap::Reset() { mCore->ResetProcessing(); }

// Needs mHostThreadCheck and its function to be there, which Init makes sure of before it hands
// this object to the core.
bool PlugClap::IsMainThread() const { return mHostThreadCheck->is_main_thread(mHost); }

bool PlugClap::IsAudioThread() const { return mHostThreadCheck->is_audio_thread(mHost); }

const void* PlugClap::Extension(const char* id) const {
    // Two ids share the preset-load table, so hosts that know either one are served.
    const std::pair<const char*, const void*> tables[] = {
        {ext::kParams, &kParamsTable},
        {ext::kState, &kStateTable},
        {ext::kStateContext, &kStateContextTable},
        {ext::kAudioPorts, &kAudioPortsTable},
        {ext::kAudioPortsConfig, &kAudioPortsConfigTable},
        {ext::kLatency, &kLatencyTable},
        {ext::kTail, &kTailTable},
        {ext::kRender, &kRenderTable},
        {ext::kPresetLoad, &kPresetLoadTable},
        {ext::kPresetLoadCompat, &kPresetLoadTable},
    };
    for (const auto& [name, table] : tables)
        if (std::strcmp(id, name) == 0) return table;
    // Null from the meters just means the id is not theirs. The gui is asked last, and its null is
    // the answer the host gets for an unknown id.
    if (const void* meter = MeterExtension(id)) return meter;
    return ClapGui::Extension(id);
}

// ---- Parameters ------------------------------------------------------------------------------

int PlugClap::ParamIndex(clap_id id) const {
    // Gives a parameter's index, kBypass, or -2 for an unknown id. Callers that can meet an
    // unknown id test for kBypass first and then for a negative index. With 10 parameters id 9
    // gives 9 and id 10 gives -2.
    if (id == kClapBypassId) return ParamRamps::kBypass;
    return id < static_cast<clap_id>(mCore->NParams()) ? static_cast<int>(id) : -2;
}

bool PlugClap::ParamInfo(uint32_t index, clap_param_info& info) const {
    if (index >= ParamCount()) return false;
    // Clears what is not set below, and gives the `|=` on the flags a zero to start from.
    std::memset(&info, 0, sizeof info);
    // Bypass first, as the VST 3 face lists it.
    if (index == 0) {
        info.id = kClapBypassId;
        info.flags = param::kIsStepped | param::kIsBypass | param::kIsAutomatable;
        CopyText("Bypass", info.name, sizeof info.name);
        info.min_value = 0;
        info.max_value = 1;
        info.default_value = 0;
        return true;
    }
    const IParam& p = *mCore->GetParam(static_cast<int>(index) - 1);
    // Bypass holds index 0, so the host's index runs one ahead of the id: index 1 is parameter 0,
    // with id 0.
    info.id = index - 1;
    if (p.Stepped()) info.flags |= param::kIsStepped;
    // Modulation is offered for continuous parameters alone, which matches ApplyEventsNow and
    // CollectParamEvents: both pass over modulation of stepped ones.
    if (p.Automatable()) info.flags |= param::kIsAutomatable | (p.Stepped() ? 0u : param::kIsModulatable);
    CopyText(p.Name(), info.name, sizeof info.name);
    info.min_value = p.Min();
    info.max_value = p.Max();
    info.default_value = p.Default();
    return true;
}

bool PlugClap::ParamValue(clap_id id, double& value) const {
    const int idx = ParamIndex(id);
    if (idx == ParamRamps::kBypass) {
        value = mCore->Bypass().Normalized();
        return true;
    }
    if (idx < 0) return false;
    value = mCore->GetParam(idx)->Value();
    return true;
}

bool PlugClap::ValueToText(clap_id id, double value, char* out, uint32_t capacity) const {
    if (!out || capacity == 0) return false;
    const int idx = ParamIndex(id);
    if (idx == ParamRamps::kBypass) {
        CopyText(BypassParam::Text(value), out, capacity);
        return true;
    }
    if (idx < 0) return false;
    const IParam& p = *mCore->GetParam(idx);
    // NaN shows the parameter's current value instead; other numbers are brought into range first,
    // so the text is one the parameter can really have.
    std::string text = p.ValueToText(std::isnan(value) ? p.Value() : p.Constrain(value));
    // Hosts show this text alone: the units go with it (and are read back by TextToValue).
    if (!p.Stepped() && !p.Label().empty()) text += " " + p.Label();
    CopyText(text, out, capacity);
    return true;
}

bool PlugClap::TextToValue(clap_id id, const char* text, double& value) const {
    const int idx = ParamIndex(id);
    if (idx == ParamRamps::kBypass) return BypassParam::FromText(text, value);
    if (idx < 0) return false;
    return TextToPlain(*mCore->GetParam(idx), text, value);
}

// Turns a plain event value into the normalized one that parameter ramps hold. The id must be a
// known one, as an unknown id would reach GetParam with -2; CollectParamEvents passes just ids it
// has made itself. A stepped 2.9 counts as 2.
double PlugClap::Normalized(clap_id id, double plain) const {
    const int idx = ParamIndex(id);
    if (idx == ParamRamps::kBypass) return plain;  // 0..1 already; the switch reads > 0.5
    const IParam& p = *mCore->GetParam(idx);
    // Stepped values are integers to CLAP: the fraction is cut, not rounded.
    return p.ToNormalized(p.Stepped() ? std::trunc(plain) : plain);
}

// Applies the events in list order and pays no heed to their times, so the last one for a
// parameter wins. Process uses ramps instead, where times matter.
void PlugClap::ApplyEventsNow(const clap_input_events* in) {
    if (!in || !in->size || !in->get) return;
    const uint32_t count = in->size(in);
    for (uint32_t i = 0; i < count; ++i) {
        const clap_event_header* e = in->get(in, i);
        if (IsParamEvent(e, event::kParamValue)) {
            const auto& ev = *reinterpret_cast<const clap_event_param_value*>(e);
            const int idx = ParamIndex(ev.param_id);
            if (idx == ParamRamps::kBypass) {
                mCore->Bypass().SetFromAutomation(ev.value);
            } else if (idx >= 0 && !std::isnan(ev.value)) {
                // NaN has been dropped by the condition above, so it does not reach the parameter
                // or the core's change handler.
                IParam& param = *mCore->GetParam(idx);
                param.Set(param.Stepped() ? std::trunc(ev.value) : ev.value);  // plain: no detour
                mCore->OnParamChange(idx, EParamSource::kHost, -1);
            }
        } else if (IsParamEvent(e, event::kParamMod)) {
            const auto& ev = *reinterpret_cast<const clap_event_param_mod*>(e);
            const int idx = ParamIndex(ev.param_id);
            // Unknown ids and Bypass are negative here and drop out with the stepped parameters.
            // The amount goes to the core apart from the parameter's own value, which is not set.
            if (idx >= 0 && !mCore->GetParam(idx)->Stepped()) mCore->SetModulation(idx, ev.amount);
        }
    }
}

void PlugClap::Flush(const clap_input_events* in, const clap_output_events* out) {
    // The host's values go in before the editor's edits go out, the same order as in Process.
    ApplyEventsNow(in);
    SendEdits(out);
}

// One ramp per parameter, its points the parameter's events in time order. Several events
// at one frame are one point, the last one's, as a VST 3 queue keeps one point per offset.
void PlugClap::CollectRamp(const clap_input_events* in, uint32_t count, uint16_t type, clap_id id, int param,
                           int frames) {
    const bool mod = type == event::kParamMod;
    // The core may turn the ramp down; this parameter's events are then left out of the block.
    if (!(mod ? mCore->BeginModRamp(param) : mCore->BeginParamRamp(param))) return;
    ParamRamps& ramps = mod ? mCore->GetModRamps() : mCore->GetParamRamps();
    // Modulation points are held between -range and +range. The 1.0 for value ramps is a filler,
    // since `add` does not use it there.
    const double range = mod ? mCore->ModRange(param) : 1.0;
    bool pending = false;
    uint32_t time = 0;
    double value = 0;
    const auto add = [&] {
        if (mod)
            ramps.Add(FrameOf(time), value, frames, -range, range);
        else
            ramps.Add(FrameOf(time), Normalized(id, value), frames);
    };
    for (uint32_t i = 0; i < count; ++i) {
        const clap_event_header* e = in->get(in, i);
        if (!IsParamEvent(e, type)) continue;
        // Serves both event types: id and amount lie at the same offsets in either struct.
        const auto& ev = *reinterpret_cast<const clap_event_param_value*>(e);
        if (ev.param_id != id) continue;
        // A point is written once an event with another time shows that its frame is finished.
        // Events 0.2 at frame 0, 0.5 and 0.7 at frame 64 and 1.0 at frame 128 give three points:
        // 0.2, 0.7 and 1.0.
        if (pending && e->time != time) add();
        pending = true;
        time = e->time;
        value = ev.value;
    }
    // No later event pushes out the last point, so it is written here. Without any matching event
    // nothing is added.
    if (pending) add();
}

void PlugClap::CollectParamEvents(const clap_input_events* in, int frames) {
    // Cleared before the early returns: a block without events must not play the ramps of the
    // block before.
    mCore->GetParamRamps().Clear();
    mCore->GetModRamps().Clear();
    if (!in || !in->size || !in->get) return;
    const uint32_t count = in->size(in);
    if (count == 0) return;
    // Parameter by parameter, Bypass last: few parameters, and no memory to sort into.
    for (int idx = 0; idx <= mCore->NParams(); ++idx) {
        const bool bypass = idx == mCore->NParams();
        const clap_id id = bypass ? kClapBypassId : static_cast<clap_id>(idx);
        const int param = bypass ? ParamRamps::kBypass : idx;
        bool value = false, mod = false;
        // Finds out whether the parameter has value events, modulation events or both, and stops
        // as soon as both are seen. CollectRamp is then called just for the kinds that occur, so
        // an untouched parameter begins no ramp.
        for (uint32_t i = 0; i < count && !(value && mod); ++i) {
            const clap_event_header* e = in->get(in, i);
            const bool isValue = IsParamEvent(e, event::kParamValue), isMod = IsParamEvent(e, event::kParamMod);
            if ((isValue || isMod) && reinterpret_cast<const clap_event_param_value*>(e)->param_id == id) {
                value |= isValue;
                mod |= isMod;
            }
        }
        if (value) CollectRamp(in, count, event::kParamValue, id, param, frames);
        if (mod && !bypass && !mCore->GetParam(idx)->Stepped())
            CollectRamp(in, count, event::kParamMod, id, param, frames);
    }
}

// ---- The editor's edits to the host ----------------------------------------------------------

PlugClap::Pending& PlugClap::PendingOf(clap_id id) {
    // The id must be known, since any other would index outside the array; PushEdit checks this
    // first.
    return mPending[id == kClapBypassId ? static_cast<size_t>(mCore->NParams()) : id];
}

void PlugClap::PushEdit(const Edit& edit) {
    // An edit of an unknown parameter is dropped before it can reach PendingOf.
    if (ParamIndex(edit.id) == -2) return;
    {
        // Puts threads that push in line with each other. SendEdits does not take this lock, so
        // the audio thread never waits on it.
        std::lock_guard lock(mEditsPushLock);
        const size_t tail = mEditsTail.load(std::memory_order_relaxed);
        // Head and tail keep counting up and are reduced when a slot is accessed, so their
        // difference is the number of waiting edits. While anything is pending, new edits must go
        // there too even if the ring has room again, or they would overtake older ones.
        const bool behind = tail - mEditsHead.load(std::memory_order_acquire) == kEditCapacity ||
                            mAnyPending.load(std::memory_order_acquire);
        Pending& pending = PendingOf(edit.id);
        if (!behind) {
            mEdits[tail % kEditCapacity] = edit;
            // Stored after the slot is written, with release order, so that a reader that sees the
            // new tail also sees the edit.
            mEditsTail.store(tail + 1, std::memory_order_release);
        } else {
            // Behind a full ring each parameter owes the host at most a begin, its last value
            // and an end, sent in that order.
            while (mPendingBusy.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
            // A later value replaces one still waiting: after 0.3, 0.5 and 0.9 the host hears 0.9
            // alone.
            if (edit.type == event::kParamValue) {
                pending.value = edit.value;
                pending.hasValue = true;
            } else if (edit.type == event::kParamGestureBegin) {
                // Begun before the host heard the last gesture end, it goes on as that one.
                if (!pending.ended && !pending.open) pending.begun = true;
                // Takes back an end not yet sent. A drag that ended and began again behind a full
                // ring reaches the host as one long gesture, without a stray end in the middle.
                pending.ended = false;
            } else {
                // A begin still waiting keeps its mark, so a whole gesture made behind a full ring
                // leaves begin, value and end for SendEdits.
                pending.ended = true;
            }
            // Relaxed order is enough: the slots are read just by whoever has taken mPendingBusy,
            // and its release and acquire carry them over.
            mAnyPending.store(true, std::memory_order_relaxed);
            mPendingBusy.store(false, std::memory_order_release);
        }
        // Kept up on both paths, ring and pending, so that a gesture begun through the ring is
        // known when the next edit lands in a slot. The push lock guards it; SendEdits does not
        // touch it.
        if (edit.type != event::kParamValue) pending.open = edit.type == event::kParamGestureBegin;
    }
    // While no audio runs, no block would carry the edit, so the host is asked for a flush. The
    // lock is released by now, and a host that reacts at once does not run under it.
    if (mHostParams && mHostParams->request_flush) mHostParams->request_flush(mHost);
}

void PlugClap::BeginEdit(int idx) { PushEdit({event::kParamGestureBegin, static_cast<clap_id>(idx), 0}); }

// The core speaks in normalized values and CLAP events in plain ones, so the value is converted
// before it is queued: on a linear range of 0 to 10, 0.5 is sent as 5.
void PlugClap::PerformEdit(int idx, double normalized) {
    const int param = ParamIndex(static_cast<clap_id>(idx));
    if (param == -2) return;
    const double plain = param == ParamRamps::kBypass ? BypassParam::Snap(normalized)
                                                      : mCore->GetParam(param)->FromNormalized(normalized);
    PushEdit({event::kParamValue, static_cast<clap_id>(idx), plain});
}

void PlugClap::EndEdit(int idx) { PushEdit({event::kParamGestureEnd, static_cast<clap_id>(idx), 0}); }

// Returns false when the host's queue does not take the event; the caller then keeps the edit for
// another try.
bool PlugClap::SendEdit(const clap_output_events* out, const Edit& edit) {
    if (edit.type == event::kParamValue) {
        clap_event_param_value ev{};
        ev.header = {sizeof ev, 0, kCoreEventSpaceId, edit.type, kEventIsLive};
        ev.param_id = edit.id;
        // -1 is CLAP's wildcard: the value is meant for the parameter as a whole, not for a single
        // note, port, channel or key.
        ev.note_id = -1;
        ev.port_index = ev.channel = ev.key = -1;
        ev.value = edit.value;
        return out->try_push(out, &ev.header);
    }
    clap_event_param_gesture ev{};
    ev.header = {sizeof ev, 0, kCoreEventSpaceId, edit.type, kEventIsLive};
    ev.param_id = edit.id;
    return out->try_push(out, &ev.header);
}

void PlugClap::SendEdits(const clap_output_events* out) {
    // With no queue to write to, the edits stay where they are until a call brings one.
    if (!out || !out->try_push) return;
    // Only this side moves the head, so a relaxed read will do. The tail is read with acquire to
    // see the slots written before it.
    size_t head = mEditsHead.load(std::memory_order_relaxed);
    const size_t tail = mEditsTail.load(std::memory_order_acquire);
    for (; head != tail; ++head)
        if (!SendEdit(out, mEdits[head % kEditCapacity])) break;  // the rest waits for the next block
    // Stored after the edits have been copied out: from here on PushEdit may overwrite their
    // slots.
    mEditsHead.store(head, std::memory_order_release);
    // The ring is empty: what waited behind it follows, and new edits take the ring again; while
    // the push side changes it, the next block sends it.
    if (head != tail || !mAnyPending.load(std::memory_order_relaxed) ||
        mPendingBusy.exchange(true, std::memory_order_acquire))
        return;
    bool all = true;
    const auto send = [&](bool& mark, const Edit& edit) {
        // A mark is cleared just when the host took its event. The first refusal turns `all` false
        // and holds back everything after it, so the next call resumes at that very mark: if a
        // begin went out and its value did not, the value comes next.
        if (all && mark) mark = !(all = SendEdit(out, edit));
    };
    // The extra step past the last parameter is Bypass. Across parameters the edits leave in index
    // order, within one as begin, value, end.
    for (int i = 0; i <= mCore->NParams() && all; ++i) {
        const clap_id id = i == mCore->NParams() ? kClapBypassId : static_cast<clap_id>(i);
        Pending& pending = PendingOf(id);
        send(pending.begun, {event::kParamGestureBegin, id, 0});
        send(pending.hasValue, {event::kParamValue, id, pending.value});
        send(pending.ended, {event::kParamGestureEnd, id, 0});
    }
    // Cleared just when every slot is empty; until then PushEdit keeps filling the slots and
    // leaves the ring alone.
    if (all) mAnyPending.store(false, std::memory_order_relaxed);
    mPendingBusy.store(false, std::memory_order_release);
}

// ---- Processing ------------------------------------------------------------------------------

void PlugClap::SetTime(const clap_event_transport* t) {
    // Without a transport the last one holds, as the VST 3 face keeps the last context.
    if (!t) return;
    // Starts from the core's present time, so whatever the transport does not flag keeps its last
    // value. The beat position arrives as a fixed-point number and is divided by its factor to get
    // beats.
    ITimeInfo time = mCore->GetTimeInfo();
    if (t->flags & transport::kHasTempo) time.mTempo = t->tempo;
    if (t->flags & transport::kHasTimeSignature) {
        time.mNumerator = t->tsig_num;
        time.mDenominator = t->tsig_denom;
    }
    time.mTransportIsRunning = (t->flags & transport::kIsPlaying) != 0;
    if (t->flags & transport::kHasBeatsTimeline)
        time.mPPQPos = static_cast<double>(t->song_pos_beats) / static_cast<double>(kBeatTimeFactor);
    mCore->SetTimeInfo(time);
}

process_status PlugClap::Process(const clap_process& process) {
    const int n = static_cast<int>(std::min<uint32_t>(process.frames_count, std::numeric_limits<int>::max()));
    // Comes before ProcessAudio, which is to find this block's ramps in place.
    CollectParamEvents(process.in_events, n);
    SetTime(process.transport);

    // One sample size for the block: the output's.
    const bool is64 = process.audio_outputs_count > 0 && process.audio_outputs && !process.audio_outputs[0].data32 &&
                      process.audio_outputs[0].data64;
    // Writes one pointer for each channel the core expects. It is null where the host gives no
    // such port, too few channels or no frames: a stereo layout on a one-channel buffer gets
    // {pointer, null}.
    const auto gather = [&](const clap_audio_buffer* buffers, uint32_t count, uint32_t port, int channels,
                            void** into) {
        for (int c = 0; c < channels; ++c) {
            void* channel = nullptr;
            if (n > 0 && buffers && port < count && static_cast<uint32_t>(c) < buffers[port].channel_count) {
                void* const* chans = is64 ? reinterpret_cast<void* const*>(buffers[port].data64)
                                          : reinterpret_cast<void* const*>(buffers[port].data32);
                channel = chans ? chans[c] : nullptr;
            }
            into[c] = channel;
        }
    };
    // Channel counts come from the layout and not from the host's buffers, so extra channels of
    // the host are passed over.
    const ChannelLayout& l = mCore->Layout();
    gather(process.audio_inputs, process.audio_inputs_count, 0, l.in, mIn.data());
    // The key counts where the host gives all of its channels.
    const bool key = l.key > 0 && process.audio_inputs && process.audio_inputs_count > 1 &&
                     process.audio_inputs[1].channel_count >= static_cast<uint32_t>(l.key) &&
                     (is64 ? static_cast<const void*>(process.audio_inputs[1].data64)
                           : static_cast<const void*>(process.audio_inputs[1].data32));
    // Without a key the slots after the main input are set to null, so that pointers from an
    // earlier block do not linger there.
    if (key)
        gather(process.audio_inputs, process.audio_inputs_count, 1, l.key, mIn.data() + l.in);
    else
        std::fill(mIn.begin() + l.in, mIn.end(), nullptr);
    gather(process.audio_outputs, process.audio_outputs_count, 0, l.out, mOut.data());
    // The mask tells the host which channels hold a single value throughout. It is cleared because
    // the output is written anew.
    if (process.audio_outputs_count > 0 && process.audio_outputs) process.audio_outputs[0].constant_mask = 0;
    mCore->ProcessAudio(mIn.data(), mOut.data(), n, is64, key);
    // A new lookahead from this block's events: request_restart may be called from here.
    mCore->CheckLatency();
    // Comes after the audio, so edits queued while the block ran can still leave with it.
    SendEdits(process.out_events);
    // Asks the host to go on calling whatever the block held; no sleep or tail status is reported
    // from here.
    return status::kContinue;
}

// ---- State: the bytes of the VST 3 state -----------------------------------------------------

bool PlugClap::Save(const clap_ostream& stream) const {
    std::vector<uint8_t> chunk;
    mCore->WriteState(chunk);
    for (size_t done = 0; done < chunk.size();) {
        // A stream may take less than it is offered: of 100 bytes 60 may go, and the next round
        // offers the 40 that start at offset 60.
        const int64_t wrote = stream.write(&stream, chunk.data() + done, chunk.size() - done);
        // Nothing moved is no progress either: a stream that stalls fails the save.
        if (wrote <= 0 || static_cast<uint64_t>(wrote) > chunk.size() - done) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// All of it is read and checked before anything is applied: a short or damaged state leaves
// the instance as it was. Taken as the VST 3 face takes a state: the parameters, then the
// bypass flag, which an older state may lack (off then); whatever follows is not looked at,
// up to the core's limit.
bool PlugClap::Load(const clap_istream& stream) {
    if (mCore->HasOwnStateLayout()) return LoadOwnLayout(stream);
    const size_t params = static_cast<size_t>(mCore->NParams()) * sizeof(double);
    std::vector<uint8_t> chunk;
    // One byte beyond the limit is asked for, so that a state that is too long can be told from
    // one that just fits.
    if (!ReadAll(stream, IPlug::kMaxStateBytes + 1, chunk)) return false;
    const size_t got = chunk.size();
    // Cut inside a value or inside the flag, or longer than any state: damaged.
    const bool withBypass = got >= params + BypassParam::kStateBytes;
    // With 10 parameters the values take 80 bytes. Exactly 80 pass as a state without the flag and
    // 79 fail, as does any length above 80 that does not hold the whole flag.
    if ((got != params && !withBypass) || got > IPlug::kMaxStateBytes) return false;
    for (size_t at = 0; at < params; at += sizeof(double)) {
        double v;
        std::memcpy(&v, chunk.data() + at, sizeof v);  // little-endian on every target we build
        // One NaN or infinity rejects the whole state. Nothing has reached the core yet, so the
        // old settings stand.
        if (!std::isfinite(v)) return false;
    }
    uint8_t bypass[BypassParam::kStateBytes] = {};
    if (withBypass) std::memcpy(bypass, chunk.data() + params, sizeof bypass);
    chunk.resize(params);
    // The chunk now holds the parameters alone, so the core has to report all of its bytes as
    // read. If it does not, bypass is left alone and the host is not told of new values.
    if (mCore->ReadParamState(chunk) != static_cast<int>(params)) return false;
    mCore->ReadBypassState(bypass);
    // No bypass automation follows a CLAP state: the audio side takes it now.
    mCore->Bypass().SetFromAutomation(mCore->Bypass().Normalized());
    TellHostValuesChanged();
    return true;
}

void PlugClap::TellHostValuesChanged() {
    // Without this the host would go on showing the values it read before the load.
    if (mHostParams && mHostParams->rescan) mHostParams->rescan(mHost, param::kRescanValues);
}

// ---- Presets ---------------------------------------------------------------------------------

bool PlugClap::LoadPreset(uint32_t kind, const char* location, const char* key) {
    // Just presets within the plug-in are taken, picked by key; the location plays no part in the
    // choice. The test for a null key stands before the call that uses it.
    const bool loaded = kind == preset::kLocationPlugin && key && mCore->LoadFactoryPreset(key);
    if (!loaded) {
        if (mHostPresetLoad && mHostPresetLoad->on_error)
            mHostPresetLoad->on_error(mHost, kind, location, key, 0, "no such factory preset");
        return false;
    }
    // Called once the new values are in the core, as the host may read them back at once. On
    // failure it is left out.
    TellHostValuesChanged();
    if (mHostPresetLoad && mHostPresetLoad->loaded) mHostPresetLoad->loaded(mHost, kind, location, key);
    return true;
}

// A layout of the plug-in's own: all of it (up to the core's limit), checked by the core.
bool PlugClap::LoadOwnLayout(const clap_istream& stream) {
    std::vector<uint8_t> chunk;
    // Bytes past the limit are not read. A read error stops before the core sees anything, and a
    // refusal by the core means the host is not told of new values.
    if (!ReadAll(stream, IPlug::kMaxStateBytes, chunk) || !mCore->ReadOwnState(chunk)) return false;
    // As in Load, the audio side has to be given the restored bypass, since no automation event
    // will bring it.
    mCore->Bypass().SetFromAutomation(mCore->Bypass().Normalized());
    TellHostValuesChanged();
    return true;
}

// ---- Ports -----------------------------------------------------------------------------------

uint32_t PlugClap::PortCount(bool isInput) const {
    // There is one output port in every layout. The second input exists just while the current
    // layout has a key, so the count can change with SelectConfig.
    if (!isInput) return 1;
    return mCore->Layout().key > 0 ? 2 : 1;
}

bool PlugClap::PortInfo(uint32_t index, bool isInput, clap_audio_port_info& info) const {
    if (index >= PortCount(isInput)) return false;
    const ChannelLayout& l = mCore->Layout();
    const auto& buses = isInput ? mCore->InputBuses() : mCore->OutputBuses();
    std::memset(&info, 0, sizeof info);
    info.id = index;
    // A port without a matching bus gets an empty name, and the list is not read past its end.
    CopyText(index < buses.size() ? buses[index].name : std::string(), info.name, sizeof info.name);
    // The common sample size is what lets Process look at the first output alone and read the
    // inputs in the same format.
    info.flags = (index == 0 ? port::kIsMain : 0u) | port::kSupports64Bits | port::kRequiresCommonSampleSize;
    // A layout of 1 in, 2 out and a key of 2 gives input port 0 one channel, input port 1 two and
    // the output two. As 1 and 2 differ, it has no in-place pair.
    const int channels = isInput ? (index == 0 ? l.in : l.key) : l.out;
    info.channel_count = static_cast<uint32_t>(channels);
    info.port_type = PortType(channels);
    // The core copes with any aliasing; in place is the main pair of equal width.
    info.in_place_pair = index == 0 && l.in == l.out ? 0 : kInvalidId;
    return true;
}

bool PlugClap::ConfigInfo(uint32_t index, clap_audio_ports_config& config) const {
    if (index >= ConfigCount()) return false;
    const ChannelLayout& l = mConfigs[index];
    std::memset(&config, 0, sizeof config);
    // The id is the position in mConfigs, and SelectConfig uses it directly as an index.
    config.id = index;
    CopyText(ConfigName(l), config.name, sizeof config.name);
    // Has to agree with what PortCount answers once this config is selected.
    config.input_port_count = l.key > 0 ? 2 : 1;
    config.output_port_count = 1;
    config.has_main_input = true;
    config.main_input_channel_count = static_cast<uint32_t>(l.in);
    config.main_input_port_type = PortType(l.in);
    config.has_main_output = true;
    config.main_output_channel_count = static_cast<uint32_t>(l.out);
    config.main_output_port_type = PortType(l.out);
    return true;
}

bool PlugClap::SelectConfig(clap_id id) {
    // The layout stays fixed between Activate and Deactivate, because processing was set up for
    // it. The id is unsigned, so the upper bound is enough.
    if (mActive || id >= ConfigCount()) return false;
    // The core has the last word, and its refusal goes back to the host.
    return mCore->SetLayout(mConfigs[id]);
}

}  // namespace iplug
