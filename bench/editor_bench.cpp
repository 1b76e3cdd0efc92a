// One full editor frame with the Cairo back-end at the default window size (560 x 588), and
// at 1.5x and 2x: the panel is redrawn 60 times a second, so a frame should stay well under
// 4 ms at 1x, and at 2x (four times the pixels) within four times the 1x time.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/played_engine.h"
#include "editor/orvel_view.h"
#include "framework/igraphics/igraphics_cairo.h"

namespace {

void EditorFrame(benchmark::State& state) {
    const bool extended = state.range(0) != 0;
    // The draw scale in percent: a 2x screen has four times the pixels.
    const float scale = state.range(1) / 100.f;
    orvel::CompressorEngine engine;
    orvel::bench::PlayedEngine(engine);
    iplug::igraphics::IGraphicsCairo g(560, 588);
    g.SetDrawScale(scale);
    g.LoadFont("Arial", "Arial", false);
    g.LoadFont("Arial-Bold", "Arial", true);
    g.AttachControl(new orvel::OrvelView(iplug::igraphics::IRECT(0, 0, 560, 588), &engine, nullptr, extended));
    g.Draw();  // loads the badge
    for (auto _ : state) {
        g.Draw();
        benchmark::DoNotOptimize(g.Data());  // flushes the surface: the frame is complete
    }
    state.SetLabel(std::string(extended ? "extended" : "default") + " at " + std::to_string(state.range(1)) + " %");
}
BENCHMARK(EditorFrame)->Args({0, 100})->Args({1, 100})->Args({0, 150})->Args({0, 200})->Unit(benchmark::kMillisecond);

}  // namespace
