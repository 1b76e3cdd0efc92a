#include "plugin/orvel_comp.h"

#include <algorithm>
#include <cmath>

#include "dsp/shared_fields.h"
#include "editor/orvel_view.h"
#include "framework/editor_window.h"
#include "params/engine_fields.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"

namespace orvel {

iplug::Config OrvelComp::MakeConfig() {
    iplug::Config c;
    c.nParams = kNumParams;
    c.nPresets = 1;
    c.channelIOStr = "2-2 2.2-2";
    c.inputBusNames = {"Main", "Aux"};
    c.outputBusNames = {"Output"};
    c.pluginName = kPluginName;
    c.productName = kProductName;
    c.mfrName = kMfrName;
    c.vendorVersion = kVersionNumber;
    c.uniqueID = kUniqueCode;
    c.mfrID = kMfrCode;
    c.latency = 0;
    c.minSampleRate = 8000;
    c.maxSampleRate = 768000;
    c.plugDoesMidiIn = c.plugDoesMidiOut = false;
    c.plugDoesChunks = false;
    c.plugType = 0;
    c.plugHasUI = true;
    c.plugWidth = kEditorWidth;
    c.plugHeight = kEditorHeight;
    c.plugMaxWidth = 1680;
    c.plugMinHeight = 196;
    c.plugMaxHeight = 1764;
    return c;
}

OrvelComp::OrvelComp() : iplug::IPlugVST3(MakeConfig()) {
    for (int i = 0; i < kNumParams; ++i) InitParameter(i, *GetParam(i));
    mEngine.twoTypeMode = true;
    // The editor may open long before processing is set up, and reads fields only a set-up
    // derives (knee, ratio steps, colour drive). The rate is the engine's provisional one:
    // set-up or the first block prepares again with the host's.
    CopyParametersToEngine();
    mEngine.Setup();
    mMakeGraphicsFunc = [] { return iplug::EditorWindow::MakeGraphics(kEditorWidth, kEditorHeight, kEditorFps); };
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
    const iplug::igraphics::IRECT bounds(0, 0, static_cast<float>(g.Width()), static_cast<float>(g.Height()));
    g.AttachControl(new OrvelView(bounds, &mEngine, this, /*extendedEditor=*/false));
}

void OrvelComp::CopyParametersToEngine() {
    CompressorEngine& e = mEngine;
    for (const ParameterDescription& p : kParameters) {
        // A learned threshold waits for the idle hook to become the parameter's value.
        if (p.id == kThreshold && e.learnPending.load(std::memory_order_acquire)) continue;
        const double value = GetParam(p.id)->Value();
        e.*kEngineFields[p.id] = p.kind == ParameterDescription::Kind::kList ? std::trunc(value) : value;
    }
}

vst3::tresult OrvelComp::queryInterface(const vst3::TUID iid, void** obj) {
    if (obj && iid && vst3::tuidEqual(iid, vst3::IGainReductionMeter::iid)) {
        addRef();
        *obj = static_cast<vst3::IGainReductionMeter*>(this);
        return vst3::kResultOk;
    }
    return IPlugVST3::queryInterface(iid, obj);
}

void OrvelComp::ProcessBlock(double** inputs, double** outputs, int nFrames) {
    CompressorEngine& e = mEngine;
    const iplug::ITimeInfo& t = GetTimeInfo();
    // The editor shows these: shared stores.
    StoreShared(e.hostTempo, t.mTempo);
    StoreShared(e.timeSigNumerator, t.mNumerator);
    StoreShared(e.timeSigDenominator, t.mDenominator);
    e.transportRunning = t.mTransportIsRunning ? 1.0 : 0.0;
    e.ppqPosition = t.mPPQPos;

    const double rate = GetSampleRate();
    if (!mPrepared || !(rate == mPreparedSampleRate)) {
        StoreShared(e.sampleRate, mPreparedSampleRate = rate);
        CopyParametersToEngine();
        e.Reset();
        mPrepared = true;
    }

    if (t.mTransportIsRunning && !mPrevTransport) {
        CopyParametersToEngine();
        e.Reset();
        mParamsChanged.exchange(false);
    }
    mPrevTransport = t.mTransportIsRunning;

    e.BeginHostBlock(nFrames);

    const bool sidechain = NInChannels() > 2 && IsInChannelConnected(2) && NInChannels() > 3 && IsInChannelConnected(3);
    const double* keyL = sidechain ? inputs[2] : nullptr;
    const double* keyR = sidechain ? inputs[3] : nullptr;
    // An output that is another channel's input (hosts may hand out any buffers) would be
    // overwritten before it is read: such a block goes frame by frame.
    const bool crossed =
        outputs[0] == inputs[1] || outputs[1] == inputs[0] ||
        (sidechain && (outputs[0] == keyL || outputs[0] == keyR || outputs[1] == keyL || outputs[1] == keyR));
    if (!crossed) {
        // The engine works in place on the output buffers; bypassed frames are done already.
        for (int c = 0; c < 2; ++c)
            if (outputs[c] != inputs[c]) std::copy_n(inputs[c], nFrames, outputs[c]);
    }
    auto passFrames = [&](int from, int count) {
        if (!crossed) return;
        for (int i = from; i < from + count; ++i) {
            const double l = inputs[0][i], r = inputs[1][i];
            outputs[0][i] = l;
            outputs[1][i] = r;
        }
    };

    // The host's changes land at the grid point at or after their frame, the values between
    // points as the host's ramp has them there. While bypassed the engine stands aside and its
    // clock stands still; it comes back at the frame the switch goes off, a grid point then.
    iplug::ParamRamps& ramps = GetParamRamps();
    const int blockFrame = GetBlockFrame();
    const bool bypassedAtStart = GetBypassed();
    auto bypassedAt = [&](int frame) {
        for (int i = 0; i < ramps.NRamps(); ++i) {
            iplug::ParamRamps::Ramp& r = ramps.GetRamp(i);
            if (r.param == iplug::ParamRamps::kBypass) return ramps.StepAt(r, frame) > 0.5;
        }
        return bypassedAtStart;
    };
    auto atGridPoint = [&](int f) -> int {
        if (bypassedAt(blockFrame + f)) {
            int end = f + 1;
            while (end < nFrames && bypassedAt(blockFrame + end)) ++end;
            passFrames(f, end - f);
            return end - f;
        }
        bool changed = mParamsChanged.load(std::memory_order_relaxed) && mParamsChanged.exchange(false);
        for (int i = 0; i < ramps.NRamps(); ++i) {
            iplug::ParamRamps::Ramp& r = ramps.GetRamp(i);
            if (r.param == iplug::ParamRamps::kBypass) continue;
            iplug::IParam& param = *GetParam(r.param);
            const double before = param.Value();
            param.SetNormalized(ramps.ValueAt(r, blockFrame + f));
            changed |= param.Value() != before;
        }
        if (changed) {
            CopyParametersToEngine();
            e.Setup();
        }
        TakeEditorRequests(e);  // after any reset above, which would clear a Learn start
        return 0;
    };
    auto run = [&](int from, int count) {
        if (crossed) {
            for (int i = from; i < from + count; ++i) {
                double l = inputs[0][i], r = inputs[1][i];
                ProcessSample(e, l, r, keyL ? keyL[i] : 0.0, keyR ? keyR[i] : 0.0);
                outputs[0][i] = l;
                outputs[1][i] = r;
            }
        } else {
            orvel::ProcessBlock(e, outputs[0] + from, outputs[1] + from, keyL ? keyL + from : nullptr,
                                keyR ? keyR + from : nullptr, count);
        }
    };
    RunOnGrid(e, nFrames, atGridPoint, run);
    mBlockGainReduction.store(e.grPeakAccum, std::memory_order_relaxed);
}

void OrvelComp::OnReset() {
    StoreShared(mEngine.sampleRate, mPreparedSampleRate = GetSampleRate());
    CopyParametersToEngine();
    mEngine.Reset();
    mPrepared = true;
}

void OrvelComp::OnParamChange(int) { mParamsChanged.exchange(true); }

void OrvelComp::OnIdle() {
    if (!mEngine.learnPending.load(std::memory_order_acquire)) return;
    const double normalized = GetParam(kThreshold)->ToNormalized(mEngine.threshold);
    BeginInformHostOfParamChange(kThreshold);
    SetParameterValue(kThreshold, normalized);
    EndInformHostOfParamChange(kThreshold);
    mEngine.learnPending.store(false, std::memory_order_release);
}

}  // namespace orvel
