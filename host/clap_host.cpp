/*
 * Loads a CLAP module, creates one plug-in instance from its factory and drives it as a host
 * would, recording what the plug-in asks for along the way. A ClapModule must outlive the
 * ClapPlugin objects made from it, since their code lives in the loaded library. Each C callback
 * finds its C++ object again through a pointer stored in the table it receives (host_data or ctx),
 * so these objects must stay at the address where they were built. The order is construct,
 * activate, process or reset, deactivate, destroy; whichever thread makes an audio call is marked
 * as the audio thread for its duration.
 */
#include "host/clap_host.h"

#include <algorithm>
#include <cstring>

#include "host/error.h"
#include "host/loader.h"

namespace host {

using namespace clap;

// ---- Module ----------------------------------------------------------------------------------

ClapModule::ClapModule(const std::filesystem::path& path) {
    std::string error;
    handle_ = loader::open(path, error);
    if (!handle_) throw Error("cannot load " + loader::display(path) + ": " + error);
    entry_ = static_cast<const clap_plugin_entry*>(loader::symbol(handle_, "clap_entry"));
    // The version is checked before init is touched, as the rest of the struct can be relied on
    // only for a compatible version. On failure the library is closed by hand, because the
    // destructor does not run for a constructor that throws.
    if (!entry_ || !VersionIsCompatible(entry_->version) || !entry_->init ||
        !entry_->init(loader::display(path).c_str())) {
        loader::close(handle_);
        throw Error(loader::display(path) + " has no usable clap_entry");
    }
}

// Needs no null checks: a constructed module has a handle and an entry whose init succeeded.
// deinit is code inside the library, so it must run before the unload.
ClapModule::~ClapModule() {
    entry_->deinit();
    loader::close(handle_);
}

// Null when the module has no plug-in factory; the ClapPlugin constructor turns that into an
// Error.
const clap_plugin_factory* ClapModule::factory() const {
    return static_cast<const clap_plugin_factory*>(entry_->get_factory(kPluginFactoryId));
}

// ---- Events ----------------------------------------------------------------------------------

ClapEvents::ClapEvents() {
    // Both lists share this object and its one vector, so an event pushed through out_ can later
    // be read back through in_. A copied ClapEvents would still point at the original.
    in_.ctx = out_.ctx = this;
    in_.size = [](const clap_input_events* l) {
        return static_cast<uint32_t>(static_cast<ClapEvents*>(l->ctx)->events_.size());
    };
    // The pointer handed out goes into the vector and holds only until the next event is added or
    // the list is cleared. An index past the end gives null.
    in_.get = [](const clap_input_events* l, uint32_t i) -> const clap_event_header* {
        auto& events = static_cast<ClapEvents*>(l->ctx)->events_;
        return i < events.size() ? &events[i].header : nullptr;
    };
    out_.try_push = [](const clap_output_events* l, const clap_event_header* e) {
        auto& self = *static_cast<ClapEvents*>(l->ctx);
        // An event larger than a slot is refused, since it could not be kept whole. A smaller one,
        // such as a gesture, fills the front of the slot and leaves the rest zero; its header
        // still tells its true type and size.
        if (!self.accept || e->size > sizeof(clap_event_param_value)) return false;
        clap_event_param_value copy{};
        std::memcpy(&copy, e, e->size);
        self.events_.push_back(copy);
        return true;
    };
}

void ClapEvents::paramValue(uint32_t time, clap_id id, double value) {
    clap_event_param_value e{};
    e.header = {sizeof e, time, kCoreEventSpaceId, event::kParamValue, 0};
    e.param_id = id;
    // -1 is CLAP's wildcard: the value applies to the parameter as a whole, not to one note, port,
    // channel or key.
    e.note_id = -1;
    e.port_index = e.channel = e.key = -1;
    e.value = value;
    events_.push_back(e);
}

// Works by retyping the event just added: CLAP's modulation event has the same layout as the value
// event, with the amount where the value stands.
void ClapEvents::paramMod(uint32_t time, clap_id id, double amount) {
    paramValue(time, id, amount);
    events_.back().header.type = event::kParamMod;
}

// ---- Instance --------------------------------------------------------------------------------

ClapPlugin::ClapPlugin(const ClapModule& module, const char* id, ClapHostOffers offers) : offers_(offers) {
    // The host tables are filled before create_plugin, because the plug-in receives &host_ there
    // and may call back or query extensions as early as create or init.
    host_.version = kVersion;
    host_.host_data = this;
    host_.name = "Orvel test host";
    host_.vendor = "Orvel";
    host_.url = "";
    host_.version_text = "1.0";
    hostParams_.rescan = [](const clap_host* h, uint32_t flags) {
        static_cast<ClapPlugin*>(h->host_data)->rescans.push_back(flags);
    };
    hostParams_.clear = [](const clap_host*, clap_id, uint32_t) {};
    hostParams_.request_flush = [](const clap_host* h) { ++static_cast<ClapPlugin*>(h->host_data)->requestFlushCount; };
    hostPresetLoad_.on_error = [](const clap_host* h, uint32_t, const char*, const char* key, int32_t, const char*) {
        static_cast<ClapPlugin*>(h->host_data)->presetErrors.push_back(key ? key : "");
    };
    hostPresetLoad_.loaded = [](const clap_host* h, uint32_t, const char*, const char* key) {
        static_cast<ClapPlugin*>(h->host_data)->presetsLoaded.push_back(key ? key : "");
    };
    mainThread_ = std::this_thread::get_id();
    // One thread may play both roles in turn: the creating thread stops counting as the main
    // thread while it is inside an AudioCall, so exactly one of the two checks holds for it at a
    // time.
    hostThreadCheck_.is_main_thread = [](const clap_host* h) {
        const auto& self = *static_cast<ClapPlugin*>(h->host_data);
        return std::this_thread::get_id() == self.mainThread_ && !self.onAudioThread();
    };
    hostThreadCheck_.is_audio_thread = [](const clap_host* h) {
        return static_cast<ClapPlugin*>(h->host_data)->onAudioThread();
    };
    host_.get_extension = [](const clap_host* h, const char* ext) {
        return static_cast<const ClapPlugin*>(h->host_data)->hostExtension(ext);
    };
    offerEditorSide();
    host_.request_process = host_.request_callback = [](const clap_host*) {};
    host_.request_restart = [](const clap_host* h) { ++static_cast<ClapPlugin*>(h->host_data)->restartRequests; };
    hostLatency_.changed = [](const clap_host* h) {
        auto& self = *static_cast<ClapPlugin*>(h->host_data);
        // The conditional picks which counter to increment; activating_ is true only while
        // plugin_->activate runs.
        ++(self.activating_ ? self.latencyChangedInActivate : self.latencyChangedElsewhere);
    };

    const clap_plugin_factory* factory = module.factory();
    if (!factory) throw Error("no plug-in factory");
    plugin_ = factory->create_plugin(factory, &host_, id);
    if (!plugin_) throw Error(std::string("cannot create ") + id);
    // From here until the constructor ends, each failure must destroy the instance itself, as
    // ~ClapPlugin does not run after a throw.
    if (!plugin_->init(plugin_)) {
        plugin_->destroy(plugin_);
        throw Error(std::string("init refused: ") + id);
    }
    // Fetched after init, when a plug-in may be asked for extensions. Parameters are mandatory for
    // this host, which lets value() and params() use params_ unchecked.
    params_ = extension<clap_plugin_params>(ext::kParams);
    if (!params_) {
        plugin_->destroy(plugin_);
        throw Error("no params extension");
    }
}

ClapPlugin::~ClapPlugin() { destroy(); }

// Clearing plugin_ makes a second call do nothing, so the destructor may follow an early
// destroy().
void ClapPlugin::destroy() {
    if (!plugin_) return;
    deactivate();
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
}

namespace {

// The calling thread acts as the host's audio thread for the scope's lifetime.
class AudioCall {
public:
    explicit AudioCall(std::atomic<std::thread::id>& audio) : audio_(audio) { audio_ = std::this_thread::get_id(); }
    // A default id equals that of no running thread, so onAudioThread() is false everywhere once
    // the scope ends. Scopes must not nest: the inner one would clear the mark of the outer.
    ~AudioCall() { audio_ = std::thread::id(); }
    AudioCall(const AudioCall&) = delete;
    AudioCall& operator=(const AudioCall&) = delete;

private:
    std::atomic<std::thread::id>& audio_;
};

}  // namespace

bool ClapPlugin::onAudioThread() const { return audioThread_.load() == std::this_thread::get_id(); }

bool ClapPlugin::activate(double rate, uint32_t minFrames, uint32_t maxFrames) {
    activating_ = true;
    const bool ok = plugin_->activate(plugin_, rate, minFrames, maxFrames);
    activating_ = false;
    if (!ok) return false;
    // Set before processing starts: if start_processing refuses, the result is false but the
    // plug-in is still active, and deactivate() knows to undo that half.
    active_ = true;
    AudioCall audio(audioThread_);
    processing_ = plugin_->start_processing(plugin_);
    return processing_;
}

// Undoes only what was reached, in reverse order: stop on the audio thread, then deactivate as the
// main thread. The inner scope ends the audio role before the second call. Without a prior
// activate it does nothing.
void ClapPlugin::deactivate() {
    if (processing_) {
        AudioCall audio(audioThread_);
        plugin_->stop_processing(plugin_);
    }
    if (active_) plugin_->deactivate(plugin_);
    processing_ = active_ = false;
}

void ClapPlugin::reset() {
    AudioCall audio(audioThread_);
    plugin_->reset(plugin_);
}

template <class Sample>
process_status ClapPlugin::process(const std::vector<Sample*>& in, const std::vector<Sample*>& key,
                                   const std::vector<Sample*>& out, uint32_t frames, const ClapEvents& events,
                                   const clap_event_transport* transport, const ClapEvents* outEvents) {
    constexpr bool is64 = std::is_same_v<Sample, double>;
    // The buffer structs want a pointer to non-const channel pointers, so the const arguments are
    // copied. These copies must live until process returns.
    std::vector<Sample*> i = in, k = key, o = out;
    const auto buffer = [](std::vector<Sample*>& channels) {
        clap_audio_buffer b{};
        if constexpr (is64)
            b.data64 = channels.data();
        else
            b.data32 = channels.data();
        b.channel_count = static_cast<uint32_t>(channels.size());
        return b;
    };
    clap_audio_buffer inputs[2] = {buffer(i), buffer(k)};
    clap_audio_buffer outputs[1] = {buffer(o)};
    // Takes the plug-in's output events when the caller gave no list, so that out_events is never
    // null; they vanish with the block.
    ClapEvents discard;
    clap_process p{};
    p.steady_time = steadyTime_;
    p.frames_count = frames;
    p.transport = transport;
    p.audio_inputs = inputs;
    p.audio_outputs = outputs;
    // Without a key the second input buffer exists but is not announced to the plug-in.
    p.audio_inputs_count = key.empty() ? 1 : 2;
    p.audio_outputs_count = 1;
    p.in_events = events.input();
    p.out_events = (outEvents ? outEvents : &discard)->output();
    // p already holds the block's start, so this moves the clock for the next one: with blocks of
    // 512 frames the plug-in sees 0, 512, 1024. It advances whatever status is returned, and is
    // not set back by reset or deactivate.
    steadyTime_ += frames;
    AudioCall audio(audioThread_);
    return plugin_->process(plugin_, &p);
}

// The template's body is in this file, so both sample types must be instantiated here for other
// sources to link.
template process_status ClapPlugin::process<float>(const std::vector<float*>&, const std::vector<float*>&,
                                                   const std::vector<float*>&, uint32_t, const ClapEvents&,
                                                   const clap_event_transport*, const ClapEvents*);
template process_status ClapPlugin::process<double>(const std::vector<double*>&, const std::vector<double*>&,
                                                    const std::vector<double*>&, uint32_t, const ClapEvents&,
                                                    const clap_event_transport*, const ClapEvents*);

// Parameters, preset load and latency are answered unconditionally, the others only when offered.
// An extension that is not offered looks to the plug-in like one the host does not know.
const void* ClapPlugin::hostExtension(const char* id) const {
    if (std::strcmp(id, ext::kParams) == 0) return &hostParams_;
    if (std::strcmp(id, ext::kPresetLoad) == 0) return &hostPresetLoad_;
    if (offers_.threadCheck && std::strcmp(id, ext::kThreadCheck) == 0) return &hostThreadCheck_;
    if (std::strcmp(id, ext::kLatency) == 0) return &hostLatency_;
    if (offers_.gui && std::strcmp(id, ext::kGui) == 0) return &hostGui_;
    if (offers_.timers && std::strcmp(id, ext::kTimerSupport) == 0) return &hostTimers_;
    if (offers_.fds && std::strcmp(id, ext::kPosixFdSupport) == 0) return &hostFds_;
    if (offers_.contextMenu && std::strcmp(id, ext::kContextMenu) == 0) return &hostMenu_;
    return nullptr;
}

uint32_t ClapPlugin::latency() const {
    const auto* table = extension<clap_plugin_latency>(ext::kLatency);
    return table && table->get ? table->get(plugin_) : 0;
}

double ClapPlugin::value(clap_id id) const {
    double v = 0;
    if (!params_->get_value(plugin_, id, &v)) throw Error("no such parameter");
    return v;
}

namespace {

struct Buffer {
    std::vector<uint8_t> bytes;
    size_t at = 0, step = 0;
    // How many bytes one call may move: with step 3, a request for 8 gives 3 and a request for 2
    // gives 2; step 0 gives the whole request.
    size_t Take(uint64_t asked) const { return static_cast<size_t>(step ? std::min<uint64_t>(asked, step) : asked); }
};

}  // namespace

std::optional<std::vector<uint8_t>> ClapPlugin::save(size_t step) const {
    Buffer b;
    b.step = step;
    // Returning fewer bytes than asked is a valid partial write, so a small step makes the plug-in
    // loop until all its state is out.
    clap_ostream s{&b, [](const clap_ostream* s, const void* data, uint64_t size) -> int64_t {
                       auto& b = *static_cast<Buffer*>(s->ctx);
                       const size_t n = b.Take(size);
                       const auto* p = static_cast<const uint8_t*>(data);
                       b.bytes.insert(b.bytes.end(), p, p + n);
                       return static_cast<int64_t>(n);
                   }};
    const auto* state = extension<clap_plugin_state>(ext::kState);
    if (!state || !state->save(plugin_, &s)) return std::nullopt;
    return b.bytes;
}

bool ClapPlugin::load(const std::vector<uint8_t>& bytes, size_t step) {
    Buffer b{bytes, 0, step};
    clap_istream s{&b, [](const clap_istream* s, void* data, uint64_t size) -> int64_t {
                       auto& b = *static_cast<Buffer*>(s->ctx);
                       // Also limited to what is left, so the end of the state reads as 0 bytes.
                       // For 10 bytes with step 4, requests of 8 get 4, 4, 2 and then 0.
                       const size_t n = std::min(b.Take(size), b.bytes.size() - b.at);
                       if (n > 0) std::memcpy(data, b.bytes.data() + b.at, n);  // an empty stream has no data()
                       b.at += n;
                       return static_cast<int64_t>(n);
                   }};
    const auto* state = extension<clap_plugin_state>(ext::kState);
    return state && state->load(plugin_, &s);
}

}  // namespace host
