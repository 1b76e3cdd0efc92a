// An instance in-process, driven the way a host drives it: set-up, blocks of stereo audio
// with a sidechain, a process context and queued parameter changes; and its editor drawn
// by the recording back-end, with presses where the panel's hit rectangles are.
#pragma once

#include <cmath>
#include <vector>

#include "editor/orvel_view.h"
#include "framework/igraphics/igraphics_recorder.h"
#include "host/parameter_changes.h"
#include "plugin/orvel_comp.h"
#include "vst3_face/plug_vst3.h"

namespace orvel {

struct AudioDriver {
    static constexpr int kMaxBlock = 4096;

    OrvelComp* plugin;               // the plug-in, for what only shows inside
    iplug::IPlugVST3* face;          // what a host sees
    std::vector<double> buffers[6];  // main L R, sidechain L R, out L R
    vst3::ProcessContext context{};
    host::ParameterChanges changes;
    double phase = 0;

    explicit AudioDriver(Edition edition = Edition::kNarrow)
        : plugin(new OrvelComp(edition)), face(new iplug::IPlugVST3(std::unique_ptr<iplug::IPlug>(plugin))) {
        for (auto& b : buffers) b.assign(kMaxBlock, 0.0);
        face->initialize(nullptr);
        face->activateBus(vst3::kAudio, vst3::kInput, 1, true);
        context.tempo = 120;
        context.timeSigNumerator = context.timeSigDenominator = 4;
    }
    ~AudioDriver() {
        face->setActive(false);
        face->terminate();
        face->release();
    }
    AudioDriver(const AudioDriver&) = delete;
    AudioDriver& operator=(const AudioDriver&) = delete;

    // What a host does around a new rate or block size.
    bool SetUp(double rate, int maxBlock = 1024) {
        face->setProcessing(false);
        face->setActive(false);
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample64, maxBlock, rate};
        if (face->setupProcessing(setup) != vst3::kResultOk) return false;
        face->setActive(true);
        face->setProcessing(true);
        context.sampleRate = rate;
        return true;
    }

    // A 220 Hz sine of `amplitude` into main and sidechain, continuing from the last block.
    void Fill(int n, double amplitude) {
        for (int i = 0; i < n; ++i) {
            const double v = amplitude * std::sin(phase);
            phase = std::fmod(phase + 2 * M_PI * 220 / 48000, 2 * M_PI);
            for (int c = 0; c < 4; ++c) buffers[c][i] = v;
        }
    }

    void Play(bool playing) {
        context.state = vst3::ProcessContext::kTempoValid | vst3::ProcessContext::kTimeSigValid |
                        vst3::ProcessContext::kProjectTimeMusicValid | (playing ? vst3::ProcessContext::kPlaying : 0u);
    }

    // One block of n frames with the queued changes, which it then forgets. The transport
    // position moves on while playing.
    vst3::tresult Process(int n) {
        double* in[4] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
        double* out[2] = {buffers[4].data(), buffers[5].data()};
        vst3::AudioBusBuffers inputs[2] = {{2, 0, {}}, {2, 0, {}}};
        inputs[0].channelBuffers64 = in;
        inputs[1].channelBuffers64 = in + 2;
        vst3::AudioBusBuffers output{2, 0, {}};
        output.channelBuffers64 = out;
        vst3::ProcessData data{};
        data.processMode = vst3::kRealtime;
        data.symbolicSampleSize = vst3::kSample64;
        data.numSamples = n;
        data.numInputs = 2;
        data.numOutputs = 1;
        data.inputs = inputs;
        data.outputs = &output;
        data.inputParameterChanges = &changes;
        data.processContext = &context;
        const vst3::tresult result = face->process(data);
        if (context.state & vst3::ProcessContext::kPlaying)
            context.projectTimeMusic += n * context.tempo / (60 * context.sampleRate);
        changes.clear();
        return result;
    }
};

// The plug-in's own editor on the recording back-end; or the extended form over the same
// plug-in, which adds the editor-only settings (analog, groove, accent, mid/side).
struct RecordedEditor {
    iplug::igraphics::IGraphicsRecorder g{OrvelComp::kEditorWidth, OrvelComp::kEditorHeight};
    OrvelView* view = nullptr;

    explicit RecordedEditor(OrvelComp& plugin, bool extended = false) {
        if (extended) {
            view = new OrvelView(
                iplug::igraphics::IRECT(0, 0, static_cast<float>(g.Width()), static_cast<float>(g.Height())),
                &plugin.Engine(), &plugin, true);
            g.AttachControl(view);
        } else {
            plugin.LayoutEditor(g);
            view = dynamic_cast<OrvelView*>(g.GetControl(g.NControls() - 1));
        }
    }

    void Draw() {
        g.ClearRecords();
        g.Draw();
    }
    // A press and release in the middle of the last frame's hit rectangle `id`; false when
    // the frame had none.
    bool Click(int id) {
        for (const HitRect& r : view->HitRects()) {
            if (r.id != id) continue;
            const float x = view->DeviceX(r.x + r.w / 2), y = view->DeviceY(r.y + r.h / 2);
            g.OnMouseDown(x, y, {});
            g.OnMouseUp(x, y, {});
            return true;
        }
        return false;
    }
};

}  // namespace orvel
