/*
 * Joins the framework's parameters, state and audio callbacks to one compressor engine, for both
 * editions. Parameter values reach the engine through CopyParametersToEngine, which must come
 * before a Setup or Reset that is to work from them. During a block, OnHostBlock prepares the
 * engine, OnControlPoint refills the grid countdown that ProcessFrames spends, and OnHostBlockEnd
 * publishes the gain reduction and curve as atomics for the mixer strip. A learned threshold goes
 * the other way: it stays in the engine until OnIdle writes it to its parameter and clears
 * learnPending.
 */
#include "plugin/orvel_comp.h"

#include <algorithm>
#include <cmath>

#include "dsp/models.h"
#include "dsp/shared_fields.h"
#include "dsp/stages.h"
#include "editor/orvel_view.h"
#include "editor/presets.h"
#include "editor/strip.h"
#include "framework/editor_window.h"
#include "params/engine_fields.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "plugin/pro_state.h"

namespace orvel {

iplug::Config OrvelComp::MakeConfig(Edition edition) {
    const bool pro = edition == Edition::kPro;
    iplug::Config c;
    // The count follows the edition's table, and ids index the parameters directly, so the table's
    // ids must lie between 0 and its size minus 1.
    c.nParams = static_cast<int>(ParameterTable(edition).size());
    c.nPresets = 1;
    // Stereo, mono and mono to stereo, each with a stereo, a mono or no key.
    c.channelIOStr = "2-2 2.2-2 2.1-2 1-1 1.2-1 1.1-1 1-2 1.2-2 1.1-2";
    c.inputBusNames = {"Main", "Aux"};
    c.outputBusNames = {"Output"};
    c.pluginName = pro ? kProPluginName : kPluginName;
    c.productName = kProductName;
    c.mfrName = kMfrName;
    c.vendorVersion = kVersionNumber;
    c.uniqueID = pro ? kProUniqueCode : kUniqueCode;
    c.mfrID = kMfrCode;
    c.latency = 0;
    // The limit is the Lookahead row's own maximum, since LatencyMs returns that parameter's
    // value.
    c.maxLatencyMs = pro ? ParameterTable(edition)[kLookahead].maxValue : 0;
    c.minSampleRate = 8000;
    c.maxSampleRate = 768000;
    c.plugDoesMidiIn = c.plugDoesMidiOut = false;
    c.plugDoesChunks = false;
    c.plugType = 0;
    c.plugHasUI = true;
    c.plugWidth = kEditorWidth;
    c.plugHeight = EditorHeightOf(edition);
    c.plugMaxWidth = 3 * kEditorWidth;
    c.plugMinHeight = pro ? 288 : 196;  // the same share of each canvas
    c.plugMaxHeight = 3 * EditorHeightOf(edition);
    return c;
}

OrvelComp::OrvelComp(Edition edition) : iplug::IPlug(MakeConfig(edition)), mEdition(edition) {
    // Parameters come first, because the copy into the engine below reads their values.
    for (const ParameterDescription& p : Parameters()) InitParameter(p, *GetParam(p.id));
    // The narrow Type offers Opto and VCA; the Pro one every model by its index.
    mEngine.twoTypeMode = edition == Edition::kNarrow;
    // The editor may open long before processing is set up, and reads fields only a set-up
    // derives (knee, ratio steps, colour drive). The rate is the engine's provisional one:
    // set-up or the first block prepares again with the host's.
    CopyParametersToEngine();
    mEngine.Setup();
    const int height = EditorHeightOf(edition);
    mMakeGraphicsFunc = [height] { return iplug::EditorWindow::MakeGraphics(kEditorWidth, height, kEditorFps); };
    mLayoutFunc = [this](iplug::igraphics::IGraphics* g) { LayoutEditor(*g); };
}

void OrvelComp::LayoutEditor(iplug::igraphics::IGraphics& g) {
    g.LoadFont("Arial", "Arial", false);
    g.LoadFont("Arial-Bold", "Arial", true);
    iplug::igraphics::IMenuStyle menu;
    menu.background = {255, 38, 38, 36};
    menu.hover = {255, 70, 70, 66};
    menu.separator = {40, 255, 255, 255};
    menu.text = {255, 241, 239, 232};
    menu.title = {255, 136, 135, 128};
    menu.fontFamily = "Arial";
    menu.textSize = 13;
    g.SetMenuStyle(menu);
    g.SetBackgroundColor(OrvelView::WindowColour());
    const iplug::igraphics::IRECT bounds(0, 0, static_cast<float>(g.Width()), static_cast<float>(g.Height()));
    g.AttachControl(new OrvelView(bounds, &mEngine, this, /*extendedEditor=*/mEdition == Edition::kPro));
}

void OrvelComp::CopyParametersToEngine() {
    CompressorEngine& e = mEngine;
    // Pairs with the release store at the end of OnIdle: once that false is seen here, the
    // parameter already holds the learned value, and copying it can't bring back the old
    // threshold.
    const bool learnPending = e.learnPending.load(std::memory_order_acquire);
    for (const ParameterDescription& p : Parameters()) {
        // A learned threshold waits for the idle hook to become the parameter's value.
        if (learnPending && p.id == LearnedParam()) continue;
        const double value = ModulatedValue(p.id);
        // The id picks the engine member through a table of member pointers, so that table must
        // keep the order of the ids.
        double& field = e.*kEngineFields[p.id];
        switch (p.kind) {
            // A value of 2.7 selects list entry 2, while an integer parameter rounds it to 3.
            case ParameterDescription::Kind::kList: field = std::trunc(value); break;
            case ParameterDescription::Kind::kInteger: field = std::round(value); break;
            case ParameterDescription::Kind::kContinuous: field = value; break;
        }
    }
}

EParam OrvelComp::LearnedParam() const {
    // Only the Pro class has the Side's threshold as a parameter; the narrow one keeps it in
    // the engine.
    if (mEdition == Edition::kPro && On(LoadShared(mEngine.learnTargetsSide))) return kSideThreshold;
    return kThreshold;
}

// Appends to the chunk and keeps what is already there. The parameters' own values are stored, not
// the result of ModulatedValue that the engine gets.
void OrvelComp::WriteOwnState(std::vector<uint8_t>& chunk) const {
    ProState state;
    for (const ParameterDescription& p : Parameters())
        state.params.push_back({static_cast<uint32_t>(p.id), GetParam(p.id)->Value()});
    state.bypass = Bypass().HostOn();
    state.view.push_back({static_cast<uint32_t>(ProViewSetting::kEditSide), LoadShared(mEngine.editSide)});
    const std::vector<uint8_t> bytes = WriteProState(state);
    chunk.insert(chunk.end(), bytes.begin(), bytes.end());
}

bool OrvelComp::ReadOwnState(const std::vector<uint8_t>& chunk) {
    // Parsing finishes before anything is set, so a refused chunk leaves the parameters, view and
    // bypass as they were.
    const std::optional<ProState> state = ReadProState(chunk);
    if (!state) return false;
    // Every parameter: its stored value, or its default where this state has none.
    for (const ParameterDescription& p : Parameters()) GetParam(p.id)->Set(p.defaultValue);
    // Ids beyond this edition's parameters are passed over: with 40 parameters, a record with id
    // 40 is ignored.
    for (const ProState::Record& r : state->params)
        if (r.id < static_cast<uint32_t>(NParams())) GetParam(static_cast<int>(r.id))->Set(r.value);
    OnParamReset(iplug::EParamSource::kPresetRecall);
    // Without a record for it the setting goes back to 0, so a recall doesn't depend on what the
    // editor showed before.
    double editSide = 0;
    for (const ProState::Record& r : state->view)
        if (r.id == static_cast<uint32_t>(ProViewSetting::kEditSide)) editSide = On(r.value) ? 1 : 0;
    if (LoadShared(mEngine.editSide) != editSide) RequestSetting(mEngine, &CompressorEngine::editSide, editSide);
    const uint8_t bypass[iplug::BypassParam::kStateBytes] = {static_cast<uint8_t>(state->bypass ? 1 : 0), 0, 0, 0};
    ReadBypassState(bypass);
    return true;
}

void OrvelComp::OnHostBlock(int frames) {
    CompressorEngine& e = mEngine;
    const iplug::ITimeInfo& t = GetTimeInfo();
    // The editor shows these: shared stores.
    StoreShared(e.hostTempo, t.mTempo);
    StoreShared(e.timeSigNumerator, t.mNumerator);
    StoreShared(e.timeSigDenominator, t.mDenominator);
    e.transportRunning = t.mTransportIsRunning ? 1.0 : 0.0;
    e.ppqPosition = t.mPPQPos;

    const double rate = GetSampleRate();
    // Holds for the first block if OnReset has not run, and whenever the host's rate differs from
    // the one last prepared.
    if (!mPrepared || !(rate == mPreparedSampleRate)) {
        // Rate and parameters go in before Reset so that it works from the new ones. The nested
        // assignment keeps mPreparedSampleRate equal to what the engine was given.
        StoreShared(e.sampleRate, mPreparedSampleRate = rate);
        CopyParametersToEngine();
        e.Reset();
        mPrepared = true;
    }

    // Acts on the change from stopped to running, so a transport that keeps running does not reset
    // the engine at each block.
    if (t.mTransportIsRunning && !mPrevTransport) {
        CopyParametersToEngine();
        e.Reset();
        ForgetParamChanges();
    }
    mPrevTransport = t.mTransportIsRunning;

    e.BeginHostBlock(frames);
}

void OrvelComp::OnControlPoint(bool changed) {
    CompressorEngine& e = mEngine;
    // Without a change the engine keeps its fields and derived values, and Setup is not run again.
    if (changed) {
        CopyParametersToEngine();
        e.Setup();
    }
    TakeEditorRequests(e);  // after any reset above, which would clear a Learn start
    e.ControlStep(kControlGrid);
    // FramesToControlPoint reports this countdown, so it is filled again before the next frames
    // are spent from it.
    e.gridCountdown = kControlGrid;
}

void OrvelComp::ProcessFrames(double* const* in, double* const* out, int from, int count, bool crossed) {
    CompressorEngine& e = mEngine;
    // Lookahead: the detector hears the main input as it came, ahead of the delayed audio,
    // through the key path (which filters and matrixes it as the internal source's own); an
    // external key is ahead of the audio as it is.
    const bool ahead = in[4] && !On(e.sidechainSource);
    e.keyIsMainAhead = ahead ? 1 : 0;
    // Channels 2 and 3 carry the key, 4 and 5 the main input ahead of its delay. A null key
    // pointer counts as silence in the crossed loop.
    const double* keyL = ahead ? in[4] : in[2];
    const double* keyR = ahead ? in[5] : in[3];
    // The crossed loop reads both inputs into locals before it writes either output, so a sample
    // survives even if out[0] is the same buffer as in[1]. The block call gets no main input
    // pointers: it works in place and needs the audio to be in the outputs already.
    if (crossed) {
        for (int i = from; i < from + count; ++i) {
            double l = in[0][i], r = in[1][i];
            ProcessSample(e, l, r, keyL ? keyL[i] : 0.0, keyR ? keyR[i] : 0.0);
            out[0][i] = l;
            out[1][i] = r;
        }
    } else {
        orvel::ProcessBlock(e, out[0] + from, out[1] + from, keyL ? keyL + from : nullptr, keyR ? keyR + from : nullptr,
                            count);
    }
    // With 32 frames left and a count of 20, 12 remain until the next control point.
    e.gridCountdown -= count;
}

// Runs on the audio thread, so the strip's figures are handed over without a lock. Each is atomic
// on its own, not as a set.
void OrvelComp::OnHostBlockEnd() {
    mBlockGainReduction.store(mEngine.grPeakAccum, std::memory_order_relaxed);
    const CurveShape shape = ShapeOf(mEngine, mEngine.channel[0]);
    mStripThreshold.store(shape.threshold, std::memory_order_relaxed);
    mStripKnee.store(shape.kneeDb, std::memory_order_relaxed);
    mStripSlope.store(shape.slope, std::memory_order_relaxed);
    mStripVariMu.store(shape.variMu, std::memory_order_relaxed);
}

// ---- Mixer strip ---------------------------------------------------------------------------

namespace {

// What the strip shows, rounded to what it can show: tenths of a dB.
int64_t Tenths(double v) { return std::isfinite(v) ? static_cast<int64_t>(std::lround(v * 10)) : 0; }

}  // namespace

StripFigures OrvelComp::StripNow() const {
    StripFigures f;
    f.grDb = std::max(0.0, GetGainReductionDb());
    f.shape = {mStripThreshold.load(std::memory_order_relaxed), mStripKnee.load(std::memory_order_relaxed),
               mStripSlope.load(std::memory_order_relaxed), mStripVariMu.load(std::memory_order_relaxed)};
    return f;
}

bool OrvelComp::DrawStrip(iplug::igraphics::IGraphics& g, int width, int height) {
    g.LoadFont("Arial", "Arial", false);
    orvel::DrawStrip(g, width, height, StripNow());
    return true;
}

// Output is input minus the curve's reduction, all in dB: -10 in with 4 of reduction gives -14.
// The result is false when that isn't a finite number, although outDb has been written by then.
bool OrvelComp::StripCurve(double inDb, double& outDb) const {
    outDb = inDb - StaticCurve(StripNow().shape, inDb);
    return std::isfinite(outDb);
}

int OrvelComp::StripHeight(int width, int maxHeight) const { return orvel::StripHeight(width, maxHeight); }

// Hashes the figures after rounding, so a change too small to show keeps the revision: 3.21 and
// 3.24 dB both count as 32. The slope is scaled by 100 first, which makes steps of 0.001 count.
// The last line folds the upper half into the lower, so all 64 bits affect the result.
uint32_t OrvelComp::StripRevision() const {
    uint64_t h = 1469598103934665603ull;
    for (const int64_t v :
         {Tenths(GetGainReductionDb()), Tenths(mStripThreshold.load(std::memory_order_relaxed)),
          Tenths(mStripKnee.load(std::memory_order_relaxed)), Tenths(mStripSlope.load(std::memory_order_relaxed) * 100),
          static_cast<int64_t>(mStripVariMu.load(std::memory_order_relaxed))})
        h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// Does the same preparation as the first block and records the rate, so OnHostBlock doesn't repeat
// it while the rate stays the same.
void OrvelComp::OnReset() {
    StoreShared(mEngine.sampleRate, mPreparedSampleRate = GetSampleRate());
    CopyParametersToEngine();
    mEngine.Reset();
    mPrepared = true;
}

bool OrvelComp::LoadFactoryPreset(const std::string& name) {
    IPLUG_THREAD(kMain, "LoadFactoryPreset");
    const int tag = PresetTagByName(name);
    // Tag 0 stands for an unknown name; no parameter has been touched yet.
    if (tag == 0) return false;
    // The writer sets each value before reporting it, so code that reacts to the report reads the
    // new one.
    ApplyPresetRows(
        tag, mEdition == Edition::kPro, [this](int param) { return GetParam(param)->Value(); },
        [this](int param, double value) {
            GetParam(param)->Set(value);
            OnParamChange(param, iplug::EParamSource::kPresetRecall, -1);
        });
    OnRestoreState();
    return true;
}

void OrvelComp::OnIdle() {
    if (!mEngine.learnPending.load(std::memory_order_acquire)) return;
    // Looked up once, so the value read and the whole host edit below concern the same parameter
    // even if the learn target changes meanwhile.
    const EParam learned = LearnedParam();
    const double normalized = GetParam(learned)->ToNormalized(LoadShared(mEngine.*kEngineFields[learned]));
    BeginInformHostOfParamChange(learned);
    SetParameterValue(learned, normalized);
    EndInformHostOfParamChange(learned);
    // Must stay last: until the flag clears, CopyParametersToEngine skips this parameter, and
    // clearing it earlier could overwrite the learned threshold with the old one.
    mEngine.learnPending.store(false, std::memory_order_release);
}

}  // namespace orvel
