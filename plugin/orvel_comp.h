// The plug-in: the framework's VST 3 base, one compressor engine, and the four hooks
// that move audio, parameters and Learn results between them.
#pragma once

#include <atomic>

#include "dsp/compressor_engine.h"
#include "framework/iplug_vst3.h"
#include "vst3/meter.h"

namespace orvel {

class OrvelComp : public iplug::IPlugVST3, public vst3::IGainReductionMeter {
public:
    OrvelComp();
    // The idle timer calls our OnIdle: it stops before this object goes, not after.
    ~OrvelComp() override { GetIdleTimer().Stop(); }

    // The framework's record of who we are.
    static iplug::Config MakeConfig();

    CompressorEngine& Engine() { return mEngine; }
    const CompressorEngine& Engine() const { return mEngine; }

    void CopyParametersToEngine();

    static constexpr int kEditorWidth = 560, kEditorHeight = 588, kEditorFps = 60;
    // Fonts and the one view over the whole editor; runs at every opening.
    void LayoutEditor(iplug::igraphics::IGraphics& g);

    void ProcessBlock(double** inputs, double** outputs, int nFrames) override;

    // FUnknown for every base, with our meter interface answered beside the framework's.
    vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VST3_API addRef() override { return IPlugVST3::addRef(); }
    vst3::uint32 VST3_API release() override { return IPlugVST3::release(); }
    double VST3_API lastBlockGainReductionDb() override { return mBlockGainReduction.load(std::memory_order_relaxed); }
    void OnReset() override;
    void OnIdle() override;
    void OnParamChange(int paramIdx) override;
    using iplug::IPlugAPIBase::OnParamChange;

private:
    CompressorEngine mEngine;
    std::atomic<bool> mParamsChanged{true};
    std::atomic<double> mBlockGainReduction{0};  // written by the audio thread after each block
    bool mPrepared = false;
    bool mPrevTransport = false;
    double mPreparedSampleRate = 0;
};

}  // namespace orvel
