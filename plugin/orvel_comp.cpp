#include "plugin/orvel_comp.h"

#include <cmath>

#include "editor/orvel_view.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"

namespace orvel {

iplug::Config OrvelComp::MakeConfig() {
    iplug::Config c;
    c.nParams = kNumParams;
    c.nPresets = 1;
    c.channelIOStr = "2-2 2.2-2";
    c.pluginName = kPluginName;
    c.productName = kProductName;
    c.mfrName = kMfrName;
    c.vendorVersion = kVersionNumber;
    c.uniqueID = kUniqueCode;
    c.mfrID = kMfrCode;
    c.latency = 0;
    c.plugDoesMidiIn = c.plugDoesMidiOut = c.plugDoesMPE = false;
    c.plugDoesChunks = false;
    c.plugType = 0;
    c.plugHasUI = true;
    c.plugWidth = kEditorWidth;
    c.plugHeight = kEditorHeight;
    c.plugMinWidth = 186;
    c.plugMaxWidth = 1680;
    c.plugMinHeight = 196;
    c.plugMaxHeight = 1764;
    c.plugHostResize = false;
    c.bundleID = "";
    c.appGroupID = "";
    return c;
}

OrvelComp::OrvelComp() : iplug::IPlugVST3(MakeConfig()) {
    for (int i = 0; i < kNumParams; ++i) InitParameter(i, *GetParam(i));
    mEngine.twoTypeMode = true;
    mMakeGraphicsFunc = [] { return new iplug::igraphics::IGraphicsCairo(kEditorWidth, kEditorHeight, kEditorFps); };
    mLayoutFunc = [this](iplug::igraphics::IGraphics* g) { LayoutEditor(*g); };
}

void OrvelComp::LayoutEditor(iplug::igraphics::IGraphics& g) {
    g.LoadFont("Arial", "Arial", false);
    g.LoadFont("Arial-Bold", "Arial", true);
    const iplug::igraphics::IRECT bounds(0, 0, static_cast<float>(g.Width()), static_cast<float>(g.Height()));
    g.AttachControl(new OrvelView(bounds, &mEngine, this, /*extendedEditor=*/false));
}

void OrvelComp::CopyParametersToEngine() {
    auto value = [this](int i) { return GetParam(i)->Value(); };
    auto whole = [&](int i) { return std::trunc(value(i)); };
    CompressorEngine& e = mEngine;
    e.type = whole(kType);
    // A learned threshold waits for the idle hook to become the parameter's value.
    if (!e.learnPending.load(std::memory_order_acquire)) e.threshold = value(kThreshold);
    e.ratio = whole(kRatio);
    e.attack = whole(kAttack);
    e.attackModifier = whole(kAttackModifier);
    e.release = whole(kRelease);
    e.releaseModifier = whole(kReleaseModifier);
    e.color = value(kColor);
    e.mix = value(kMix);
    e.sidechainHpf = value(kSidechainHpf);
    e.sidechainSource = whole(kSidechainSource);
    e.autoGain = whole(kAutoGain);
    e.output = value(kOutputLevel);
    e.stereoLink = value(kStereoLink);
    e.autoRelease = whole(kAutoRelease);
    e.timeMode = whole(kTimeMode);
    e.attackMs = value(kAttackMs);
    e.releaseMs = value(kReleaseMs);
    e.oversampling = whole(kOversampling);
    e.sidechainHpfSlope = whole(kSidechainHpfSlope);
    e.learnTargetGr = value(kLearnTargetGr);
    e.harmonics = whole(kHarmonics);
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
    e.hostTempo = t.mTempo;
    e.timeSigNumerator = t.mNumerator;
    e.timeSigDenominator = t.mDenominator;
    e.transportRunning = t.mTransportIsRunning ? 1.0 : 0.0;
    e.ppqPosition = t.mPPQPos;

    const double rate = GetSampleRate();
    if (!mPrepared || !(rate == mPreparedSampleRate)) {
        e.sampleRate = mPreparedSampleRate = rate;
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

    if (mParamsChanged.exchange(false)) {
        CopyParametersToEngine();
        e.Setup();
    }

    e.BeginBlock(nFrames);

    const bool sidechain = NInChannels() > 2 && IsInChannelConnected(2) && NInChannels() > 3 &&
                           IsInChannelConnected(3);
    for (int i = 0; i < nFrames; ++i) {
        double l = inputs[0][i], r = inputs[1][i];
        const double s = sidechain ? inputs[2][i] : 0.0;
        const double u = sidechain ? inputs[3][i] : 0.0;
        ProcessSample(e, l, r, s, u);
        outputs[0][i] = l;
        outputs[1][i] = r;
    }
    mBlockGainReduction.store(e.grPeakAccum, std::memory_order_relaxed);
}

void OrvelComp::OnReset() {
    mEngine.sampleRate = mPreparedSampleRate = GetSampleRate();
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
