// The plug-in: the framework's VST 3 base, one compressor engine, and the four hooks
// that move audio, parameters and Learn results between them.
#pragma once

#include <atomic>

#include "dsp/compressor_engine.h"
#include "framework/iplug_vst3.h"

namespace orvel {

class OrvelComp : public iplug::IPlugVST3 {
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
    void OnReset() override;
    void OnIdle() override;
    void OnParamChange(int paramIdx) override;
    using iplug::IPlugAPIBase::OnParamChange;

private:
    CompressorEngine mEngine;
    std::atomic<bool> mParamsChanged{true};
    bool mPrepared = false;
    bool mPrevTransport = false;
    double mPreparedSampleRate = 0;
};

}  // namespace orvel
