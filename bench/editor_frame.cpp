// Times full editor frames with the platform's drawing back-end (Direct2D on Windows,
// where Google Benchmark is not available; Cairo on Linux, to compare like with like)
// and writes a frame as PNG for a person to look at:
//   editor_frame OUT.png [FRAMES]
// OUT.png gets the default editor, OUT-extended.png the extended one. The pictures are
// drawn on a clock of exactly 60 frames a second, so that the history scrolls the same
// on both platforms however long a frame takes; they can be compared pixel by pixel.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/played_engine.h"
#include "editor/orvel_view.h"

#ifdef _WIN32
#include "framework/igraphics/igraphics_d2d.h"
using Graphics = iplug::igraphics::IGraphicsD2D;
constexpr const char* kBackend = "Direct2D";
#else
#include "framework/igraphics/igraphics_cairo.h"
using Graphics = iplug::igraphics::IGraphicsCairo;
constexpr const char* kBackend = "Cairo";
#endif

namespace {

bool TimeFrames(bool extended, int frames, const std::string& png) {
    orvel::CompressorEngine engine;
    orvel::bench::PlayedEngine(engine);
    Graphics g(560, 588);
#ifdef _WIN32
    if (!g.Ready()) {
        std::fprintf(stderr, "editor_frame: Direct2D could not be set up (0x%08lx)\n",
                     static_cast<unsigned long>(g.LastError()));
        return false;
    }
#endif
    g.LoadFont("Arial", "Arial", false);
    g.LoadFont("Arial-Bold", "Arial", true);
    auto* view = new orvel::OrvelView(iplug::igraphics::IRECT(0, 0, 560, 588), &engine, nullptr, extended);
    double clock = 100;
    view->SetClock([&clock] { return clock; });
    g.AttachControl(view);
    for (int i = 0; i < 30; ++i, clock += 1.0 / 60) g.Draw();
    if (!g.WritePNG(png)) {
        std::fprintf(stderr, "editor_frame: could not write %s\n", png.c_str());
        return false;
    }
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        clock += 1.0 / 60;
        g.Draw();
        const volatile uint8_t* pixels = g.Data();  // ends the frame: its pixels are there
        (void)pixels;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double v : ms) sum += v;
    std::printf("%s %-8s %d frames: median %.2f ms, mean %.2f ms, fastest %.2f ms, slowest %.2f ms\n", kBackend,
                extended ? "extended" : "default", frames, sorted[sorted.size() / 2], sum / frames, sorted.front(),
                sorted.back());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: editor_frame OUT.png [FRAMES]\n");
        return 2;
    }
    const std::string out = argv[1];
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    std::string extended = out;
    const size_t dot = extended.rfind(".png");
    extended.insert(dot == std::string::npos ? extended.size() : dot, "-extended");
    return TimeFrames(false, frames, out) && TimeFrames(true, frames, extended) ? 0 : 1;
}
