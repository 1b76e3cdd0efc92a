// The plug-in: the framework's core, one compressor engine, and the hooks that move audio,
// parameters and Learn results between them. No format's header is included here: the
// faces hold the core.
#pragma once

#include <atomic>

#include "dsp/compressor_engine.h"
#include "editor/strip.h"
#include "framework/iplug.h"
#include "params/parameter_table.h"

namespace orvel {

// Both classes are this one: the edition picks the parameter table, the engine's type mode,
// the editor's form and the state's layout.
class OrvelComp : public iplug::IPlug {
public:
    explicit OrvelComp(Edition edition = Edition::kNarrow);
    // The idle timer calls our OnIdle: it stops before this object goes, not after.
    ~OrvelComp() override { GetIdleTimer().Stop(); }

    // The framework's record of who we are.
    static iplug::Config MakeConfig(Edition edition = Edition::kNarrow);

    Edition GetEdition() const { return mEdition; }
    std::span<const ParameterDescription> Parameters() const { return ParameterTable(mEdition); }

    CompressorEngine& Engine() { return mEngine; }
    const CompressorEngine& Engine() const { return mEngine; }

    void CopyParametersToEngine();

    static constexpr int kEditorWidth = 560, kEditorHeight = 588, kEditorFps = 60;
    // The extended form's taller canvas (680 design units) at the same width.
    static constexpr int kProEditorHeight = 866;
    static int EditorHeightOf(Edition edition) { return edition == Edition::kPro ? kProEditorHeight : kEditorHeight; }
    // Fonts and the one view over the whole editor; runs at every opening.
    void LayoutEditor(iplug::igraphics::IGraphics& g);

    // The Pro class keeps its own, tagged state; the narrow one the parameters-then-bypass bytes.
    bool HasOwnStateLayout() const override { return mEdition == Edition::kPro; }
    bool ReadOwnState(const std::vector<uint8_t>& chunk) override;

    double GetGainReductionDb() const override { return mBlockGainReduction.load(std::memory_order_relaxed); }
    bool LoadFactoryPreset(const std::string& name) override;
    bool DrawStrip(iplug::igraphics::IGraphics& g, int width, int height) override;
    int StripHeight(int width, int maxHeight) const override;
    bool StripCurve(double inDb, double& outDb) const override;
    uint32_t StripRevision() const override;
    void OnReset() override;
    void OnIdle() override;

protected:
    void WriteOwnState(std::vector<uint8_t>& chunk) const override;
    double LatencyMs() const override { return mEdition == Edition::kPro ? GetParam(kLookahead)->Value() : 0; }
    void OnHostBlock(int frames) override;
    int FramesToControlPoint() const override { return static_cast<int>(mEngine.gridCountdown); }
    void OnControlPoint(bool changed) override;
    void ProcessFrames(double* const* in, double* const* out, int from, int count, bool crossed) override;
    void OnHostBlockEnd() override;

private:
    // The parameter a finished Learn sets: the Threshold, or the Side's in the Pro class.
    EParam LearnedParam() const;

    const Edition mEdition;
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
