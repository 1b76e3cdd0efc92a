// The audio thread and the host's UI thread at once. One thread processes blocks (transport
// starts and stops, queued changes, loud and quiet input); the other draws the editor and its
// extended form, presses and drags every control a frame shows (editor-only settings, Learn
// and the preset menu included), and saves, restores and sets parameters as a host's UI thread does. The
// framework's own timer thread publishes Learn results meanwhile. Under ThreadSanitizer
// (scripts/test-sanitizers race) every unsynchronised access between them is reported; in
// the plain suite the run is short and checks that both sides keep working.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "plugin/parameters.h"
#include "tests/plugin/audio_driver.h"
#include "vst3/memory_stream.h"

namespace orvel {
namespace {

#ifdef ORVEL_SANITIZE_THREAD
constexpr auto kRunTime = std::chrono::seconds(4);
#else
constexpr auto kRunTime = std::chrono::milliseconds(500);
#endif

TEST(Race, EditorAndHostCallsWhileAudioRuns) {
    AudioDriver host;
    ASSERT_TRUE(host.SetUp(48000, 512));
    RecordedEditor editors[2] = {RecordedEditor(*host.plugin), RecordedEditor(*host.plugin, true)};
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    bool finite = true;

    std::thread audio([&] {
        for (long b = 0; !stop.load(); ++b) {
            if (b % 50 == 0) host.Play(b % 100 == 0);
            if (b % 7 == 0) host.changes.add(static_cast<vst3::ParamID>(b / 7 % kNumParams), 32, (b % 10) / 9.0);
            host.Fill(256, b % 40 < 20 ? 0.9 : 0.05);
            host.Process(256);
            for (int i = 0; i < 256; ++i) finite = finite && std::isfinite(host.buffers[4][i]);
            blocks.store(b + 1);
        }
    });

    long frames = 0, presses = 0;
    const auto end = std::chrono::steady_clock::now() + kRunTime;
    // Time alone is not enough on a loaded machine, or while the sanitizer writes reports.
    while (std::chrono::steady_clock::now() < end || blocks.load() < 100 || frames < 60) {
        RecordedEditor& editor = editors[frames % 2];
        editor.Draw();
        // Each frame presses the next control of the ones it shows, Learn among them.
        std::vector<int> ids;
        for (const HitRect& r : editor.view->HitRects()) ids.push_back(r.id);
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        ids.erase(std::remove(ids.begin(), ids.end(), 0), ids.end());
        if (!ids.empty()) {
            const int id = ids[frames / 2 % ids.size()];
            for (const HitRect& r : editor.view->HitRects()) {
                if (r.id != id) continue;
                const float x = editor.view->DeviceX(r.x + r.w / 2), y = editor.view->DeviceY(r.y + r.h / 2);
                editor.g.OnMouseDown(x, y, {});
                editor.g.OnMouseDrag(x, y - 12, {});
                editor.g.OnMouseUp(x, y - 12, {});
                editor.g.OnMouseWheel(x, y, {}, frames % 2 ? 1.f : -1.f);
                ++presses;
                break;
            }
        }
        if (editor.g.GetPendingPopupMenu()) editor.g.CompletePopupMenu(static_cast<int>(frames % 4));

        host.face->setParamNormalized(static_cast<vst3::ParamID>(frames % kNumParams), (frames % 11) / 10.0);
        if (frames % 5 == 0) {
            vst3::MemoryStream saved;
            EXPECT_EQ(host.face->getState(&saved), vst3::kResultOk);
            saved.seek(0, vst3::IBStream::kIBSeekSet, nullptr);
            EXPECT_EQ(host.face->setState(&saved), vst3::kResultOk);
        }
        ++frames;
    }
    stop.store(true);
    audio.join();

    EXPECT_TRUE(finite);
    EXPECT_GT(presses, 20);
    EXPECT_GE(blocks.load(), 100);
}

}  // namespace
}  // namespace orvel
