#include "lv2/instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

#include "framework/plugin_class.h"

namespace orvel::lv2 {

namespace {

// The host's largest block from its options (bufsz:maxBlockLength, else the nominal length),
// 0 where it tells none. Any block length the host runs is fine: the core takes longer blocks
// in pieces, and the size only sets their length.
int PromisedBlockFrames(const LV2_Options_Option* options, const LV2_URID_Map* map) {
    if (!options || !map || !map->map) return 0;
    const LV2_URID maxLength = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID nominalLength = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
    const LV2_URID atomInt = map->map(map->handle, LV2_ATOM__Int);
    int nominal = 0;
    for (const LV2_Options_Option* o = options; o->key != 0; ++o) {
        if (o->context != LV2_OPTIONS_INSTANCE || o->type != atomInt || o->size != sizeof(int32_t) || !o->value)
            continue;
        const int32_t frames = *static_cast<const int32_t*>(o->value);
        if (frames <= 0) continue;
        if (o->key == maxLength) return frames;
        if (o->key == nominalLength) nominal = frames;
    }
    return nominal;
}

// Accepts whichever of the four number types the host wrote. The size is checked before the body
// is read, and out stays untouched on false, so a caller's old value survives.
bool NumberOf(const LV2_Atom* atom, double& out, LV2_URID f, LV2_URID d, LV2_URID i, LV2_URID l) {
    if (!atom) return false;
    double v;
    if (atom->type == f && atom->size >= sizeof(float))
        v = reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
    else if (atom->type == d && atom->size >= sizeof(double))
        v = reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
    else if (atom->type == i && atom->size >= sizeof(int32_t))
        v = reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
    else if (atom->type == l && atom->size >= sizeof(int64_t))
        v = static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
    else
        return false;
    if (!std::isfinite(v)) return false;  // a broken field keeps the last good value
    out = v;
    return true;
}

std::unique_ptr<iplug::IPlug> MakeCore(const char* classUri) {
    for (const iplug::PluginClass& c : iplug::PluginClasses())
        if (c.uri && std::strcmp(c.uri, classUri) == 0) return std::unique_ptr<iplug::IPlug>(c.create());
    return nullptr;
}

}  // namespace

// ---- Life cycle ------------------------------------------------------------------------------

Instance::Instance(const Plugin& plugin, std::unique_ptr<iplug::IPlug> core) : mPlugin(plugin), mCore(std::move(core)) {
    std::fill(std::begin(mSent), std::end(mSent), std::numeric_limits<float>::quiet_NaN());
    mCore->SetHost(this);
}

Instance* Instance::Create(const Plugin& plugin, double sampleRate, const LV2_Feature* const* features) {
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
    for (int i = 0; features && features[i]; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*>(features[i]->data);
        else if (std::strcmp(features[i]->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>(features[i]->data);
    }
    std::unique_ptr<iplug::IPlug> core = MakeCore(plugin.classUri);
    if (!core) return nullptr;
    const int ch = plugin.ports.channels;
    if (!core->SetLayout({ch, ch, ch})) return nullptr;
    const int blockFrames = PromisedBlockFrames(options, map);
    if (core->SetupProcessing(sampleRate, blockFrames) != iplug::IPlug::ESetup::kOk) return nullptr;
    auto* self = new (std::nothrow) Instance(plugin, std::move(core));
    if (!self) return nullptr;
    self->mSampleRate = sampleRate;
    self->mBlockFrames = blockFrames;

    // Without a map no event can be read: the plug-in runs as without a host transport.
    self->mReadsEvents = map && map->map;
    self->mStrip.SetQueueDraw(FindQueueDraw(features));
    auto u = [map](const char* uri) { return map && map->map ? map->map(map->handle, uri) : LV2_URID{0}; };
    self->mUrids = {u(LV2_ATOM__Blank),   u(LV2_ATOM__Object),      u(LV2_ATOM__Float),    u(LV2_ATOM__Double),
                    u(LV2_ATOM__Int),     u(LV2_ATOM__Long),        u(LV2_TIME__Position), u(LV2_TIME__bar),
                    u(LV2_TIME__barBeat), u(LV2_TIME__beatsPerBar), u(LV2_TIME__beatUnit), u(LV2_TIME__beatsPerMinute),
                    u(LV2_TIME__speed)};
    // No idle timer of its own: without a host loop it would be a thread per instance. The
    // open editor's loop drives it.
    return self;
}

Instance::~Instance() {
    LinkUi(nullptr);
    mCore->StopIdle();
}

void Instance::Connect(uint32_t port, void* data) {
    if (port < mPlugin.ports.Count()) mPorts[port] = data;
}

// The set-up resets the engine, as a host's start of processing does.
void Instance::Activate() { mCore->SetupProcessing(mSampleRate, mBlockFrames); }

void Instance::Deactivate() { mCore->StopProcessing(); }

// ---- Edits from the editor -------------------------------------------------------------------

void Instance::LinkUi(const UiLink* link) {
    std::lock_guard lock(mUiLock);
    mUiLinked = link != nullptr;
    mUi = link ? *link : UiLink{};
}

int Instance::PortOf(int paramIdx) const {
    if (paramIdx == static_cast<int>(iplug::BypassParam::kId)) return static_cast<int>(mPlugin.ports.Enabled());
    return paramIdx >= 0 && paramIdx < mPlugin.ports.params ? paramIdx : -1;
}

void Instance::BeginEdit(int paramIdx) {
    std::lock_guard lock(mUiLock);
    if (const int port = PortOf(paramIdx); port >= 0 && mUi.touch.handle) mUi.touch.touch(mUi.touch.handle, port, true);
}

void Instance::PerformEdit(int paramIdx, double normalized) {
    const int port = PortOf(paramIdx);
    if (port < 0 || std::isnan(normalized)) return;
    const float value = port == static_cast<int>(mPlugin.ports.Enabled())
                            ? (normalized >= 0.5 ? 0.0f : 1.0f)
                            : static_cast<float>(mCore->GetParam(paramIdx)->FromNormalized(normalized));
    std::lock_guard lock(mUiLock);
    if (mUiLinked) mUi.write(mUi.controller, static_cast<uint32_t>(port), sizeof value, 0, &value);
}

void Instance::EndEdit(int paramIdx) {
    std::lock_guard lock(mUiLock);
    if (const int port = PortOf(paramIdx); port >= 0 && mUi.touch.handle)
        mUi.touch.touch(mUi.touch.handle, port, false);
}

// ---- One run ---------------------------------------------------------------------------------

void Instance::ReadEvents() {
    const auto* seq = static_cast<const LV2_Atom_Sequence*>(mPorts[mPlugin.ports.Control()]);
    if (!seq || !mReadsEvents) return;
    const Urids& u = mUrids;
    LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
        const LV2_Atom* body = &ev->body;
        if (body->type != u.atomObject && body->type != u.atomBlank) continue;
        const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(body);
        if (obj->body.otype != u.timePosition) continue;
        const LV2_Atom *bar = nullptr, *barBeat = nullptr, *beatsPerBar = nullptr, *beatUnit = nullptr, *bpm = nullptr,
                       *speed = nullptr;
        lv2_atom_object_get(obj, u.timeBar, &bar, u.timeBarBeat, &barBeat, u.timeBeatsPerBar, &beatsPerBar,
                            u.timeBeatUnit, &beatUnit, u.timeBeatsPerMinute, &bpm, u.timeSpeed, &speed, 0);
        auto number = [&](const LV2_Atom* a, double& out) {
            return NumberOf(a, out, u.atomFloat, u.atomDouble, u.atomInt, u.atomLong);
        };
        Transport& t = mTransport;
        double v = 0;
        // Out-of-range metre fields keep the last good ones: they divide and become ints.
        if (number(beatsPerBar, v) && v >= 1 && v <= 64) t.beatsPerBar = v;
        if (number(beatUnit, v) && v >= 1 && v <= 64) t.beatUnit = v;
        if (number(bpm, v) && v > 0 && v < 1e6) t.bpm = v;
        if (number(speed, v)) t.speed = v;
        double barValue = 0, beatInBar = 0;
        const bool haveBar = number(bar, barValue), haveBeat = number(barBeat, beatInBar);
        if (haveBar || haveBeat) {
            const double currentBar = std::floor(t.beats / t.beatsPerBar);
            t.beats = (haveBar ? barValue : currentBar) * t.beatsPerBar + (haveBeat ? beatInBar : 0);
        }
        t.sinceFrames = 0;
        t.known = true;
    }
}

iplug::ITimeInfo Instance::TimeInfo() const {
    const Transport& t = mTransport;
    if (!t.known) return {};
    // Beats advance at the speed from the last position on; computed from it each time,
    // never accumulated, so long runs do not drift.
    const double elapsed = static_cast<double>(t.sinceFrames) * t.speed;
    const double beats = t.beats + elapsed * t.bpm / (60.0 * mSampleRate);
    iplug::ITimeInfo info;
    info.mTempo = t.bpm;
    info.mNumerator = static_cast<int>(t.beatsPerBar);
    info.mDenominator = static_cast<int>(t.beatUnit);
    info.mTransportIsRunning = t.speed != 0;
    info.mPPQPos = beats * (4.0 / t.beatUnit);
    return info;
}

// Each control port that changed since the last run becomes a ramp with one point at the
// block's start; the parameters first, then bypass.
void Instance::TakeControls(int frames) {
    iplug::ParamRamps& ramps = mCore->GetParamRamps();
    ramps.Clear();
    const int params = mPlugin.ports.params;
    for (int i = 0; i < params; ++i) {
        const auto* port = static_cast<const float*>(mPorts[i]);
        if (!port) continue;
        const float v = *port;
        // NaN or Inf is no setting; an unchanged value is not handed on again.
        if (!std::isfinite(v) || v == mSent[i]) continue;
        mSent[i] = v;
        // A setting that changes the latency is taken whole at the block's start, where the
        // latency follows it (Run).
        if (!mCore->GetParam(i)->Automatable()) {
            mCore->GetParam(i)->Set(v);
            mCore->OnParamChange(i, iplug::EParamSource::kHost, 0);
            continue;
        }
        const double normalized = mCore->GetParam(i)->ToNormalized(v);
        if (!mCore->BeginParamRamp(i)) return;
        ramps.Add(0, std::isnan(normalized) ? 0.0 : normalized, frames);  // Add holds it in [0, 1]
    }
    const auto* enabled = static_cast<const float*>(mPorts[params]);
    const float on = enabled && std::isfinite(*enabled) ? (*enabled > 0.5f ? 1.0f : 0.0f) : 1.0f;
    if (on != mSent[params]) {
        mSent[params] = on;
        if (mCore->BeginParamRamp(iplug::ParamRamps::kBypass)) ramps.Add(0, on > 0 ? 0.0 : 1.0, frames);
    }
}

void Instance::Run(uint32_t frames) {
    const PortMap& p = mPlugin.ports;
    const int n = static_cast<int>(std::min<uint32_t>(frames, std::numeric_limits<int32_t>::max()));
    ReadEvents();
    TakeControls(n);
    // The latency port may change from one run to the next: this run's output already has
    // the latency it reports.
    mCore->TakeLatency();
    mCore->SetTimeInfo(TimeInfo());
    bool key = false;
    for (int c = 0; c < p.channels; ++c) {
        mIn[c] = mPorts[p.Input(c)];
        mIn[p.channels + c] = mPorts[p.Key(c)];
        mOut[c] = mPorts[p.Output(c)];
        key |= mPorts[p.Key(c)] != nullptr;
    }
    // Without a connected key the host has no sidechain: the plug-in then keys internally.
    mCore->ProcessAudio(mIn, mOut, n, false, key);

    if (auto* gr = static_cast<float*>(mPorts[p.GainReduction()])) {
        const double db = mCore->GetGainReductionDb();
        *gr = static_cast<float>(std::isfinite(db) ? std::clamp(db, 0.0, kGainReductionMaxDb) : 0.0);
    }
    if (auto* latency = static_cast<float*>(mPorts[p.Latency()])) *latency = static_cast<float>(mCore->GetLatency());
    mTransport.sinceFrames += frames;
    mStrip.AfterRun(*mCore);
}

}  // namespace orvel::lv2
