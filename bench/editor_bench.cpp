// One full editor frame with the Cairo back-end at the default window size (560 x 588):
// the panel is redrawn 60 times a second, so a frame should stay well under 4 ms.
#include <benchmark/benchmark.h>

#include <cmath>

#include "editor/orvel_view.h"
#include "framework/igraphics/igraphics_cairo.h"

namespace {

// A set-up engine after a few bars at 120 bpm: a full bar of history in both rings.
void PlayedEngine(orvel::CompressorEngine& e) {
    e.Reset();
    e.tempoValid = e.syncActive = 1;
    e.beatsPerSample = 2.0 / e.sampleRate;
    e.blockLength = 256;
    e.ppq = 16.5;
    const double last = std::floor(e.ppq * orvel::kHistorySlotsPerBeat);
    for (double k = last - 400; k <= last; ++k) {
        const int i = static_cast<int>(k) % orvel::kHistorySize;
        const double beat = std::fmod(k / orvel::kHistorySlotsPerBeat, 1.0);
        e.grHistory[i] = 4.5 * std::exp(-beat * 4) + 0.8;
        e.grHistoryCh1[i] = 2.0 * std::exp(-beat * 3);
        e.grHistorySlot[i] = k;
    }
    e.historyLastSlot = last;
}

void EditorFrame(benchmark::State& state) {
    const bool extended = state.range(0) != 0;
    orvel::CompressorEngine engine;
    PlayedEngine(engine);
    iplug::igraphics::IGraphicsCairo g(560, 588);
    g.LoadFont("Arial", "Arial", false);
    g.LoadFont("Arial-Bold", "Arial", true);
    g.AttachControl(new orvel::OrvelView(iplug::igraphics::IRECT(0, 0, 560, 588), &engine, nullptr, extended));
    g.Draw();  // loads the badge
    for (auto _ : state) {
        g.Draw();
        benchmark::DoNotOptimize(g.Data());  // flushes the surface: the frame is complete
    }
    state.SetLabel(extended ? "extended" : "default");
}
BENCHMARK(EditorFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
