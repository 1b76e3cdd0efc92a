// The plug-in: the framework's core, one compressor engine, and the hooks that move audio,
// parameters and Learn results between them. No format's header is included here: the
// faces hold the core.
#pragma once

#include <atomic>

#include "dsp/compressor_engine.h"
#include "editor/strip.h"
#include "framework/iplug.h"

namespace orvel {

class OrvelComp : public iplug::IPlug {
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

    double GetGainReductionDb() const override { return mBlockGainReduction.load(std::memory_order_relaxed); }
    bool LoadFactoryPreset(const std::string& name) override;
    bool DrawStrip(iplug::igraphics::IGraphics& g, int width, int height) override;
    int StripHeight(int width, int maxHeight) const override;
    bool StripCurve(double inDb, double& outDb) const override;
    uint32_t StripRevision() const override;
    void OnReset() override;
    void OnIdle() override;

protected:
    void OnHostBlock(int frames) override;
    int FramesToControlPoint() const override { return static_cast<int>(mEngine.gridCountdown); }
    void OnControlPoint(bool changed) override;
    void ProcessFrames(double* const* in, double* const* out, int from, int count, bool crossed) override;
    void OnHostBlockEnd() override;

private:
    CompressorEngine mEngine;
    std::atomic<double> mBlockGainReduction{0};  // written by the audio thread after each block
    // The left channel's static curve as the last block left it, for the mixer strip.
    std::atomic<double> mStripThreshold{0}, mStripKnee{0}, mStripSlope{0};
    std::atomic<bool> mStripVariMu{false};
    StripFigures StripNow() const;
    bool mPrepared = false;
    bool mPrevTransport = false;
    double mPreparedSampleRate = 0;
};

}  // namespace orvel
