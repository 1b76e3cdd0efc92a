// One full editor frame with the Cairo back-end at the default window size (560 x 588):
// the panel is redrawn 60 times a second, so a frame should stay well under 4 ms.
#include <benchmark/benchmark.h>

#include "bench/played_engine.h"
#include "editor/orvel_view.h"
#include "framework/igraphics/igraphics_cairo.h"

namespace {

void EditorFrame(benchmark::State& state) {
    const bool extended = state.range(0) != 0;
    orvel::CompressorEngine engine;
    orvel::bench::PlayedEngine(engine);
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
