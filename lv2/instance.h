// One LV2 instance: the plug-in core behind the ports of one of the bundle's plug-ins. Each
// run hands the changed control ports and the transport to the core as its ramps and time,
// then the audio; the UI reaches this object through instance-access.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "framework/iplug.h"
#include "lv2/inline_display.h"
#include "lv2/ports.h"

namespace orvel::lv2 {

// The host's transport as the latest time:Position told it, carried forward between
// positions at the given speed.
struct Transport {
    bool known = false;  // no position yet: no host time at all
    double bpm = 120, beatsPerBar = 4, beatUnit = 4, speed = 0;
    double beats = 0;         // bar * beatsPerBar + barBeat, at the position
    int64_t sinceFrames = 0;  // frames run since the position
};

// Where the open UI sends the user's edits: the host's port writes and touch.
struct UiLink {
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    LV2UI_Touch touch{};  // handle null: the host has no touch
};

class Instance final : public iplug::IPlugHost {
public:
    // Null when the plug-in cannot be made or refuses the rate.
    static Instance* Create(const Plugin& plugin, double sampleRate, const LV2_Feature* const* features);
    ~Instance() override;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Audio thread, except Connect before the first run.
    void Connect(uint32_t port, void* data);
    void Run(uint32_t frames);
    // Main thread.
    void Activate();
    void Deactivate();

    // For the UI (instance-access). Main thread.
    iplug::IPlug& Core() { return *mCore; }
    const Plugin& Description() const { return mPlugin; }
    // Edits go to `link` from now on; null: to nobody.
    void LinkUi(const UiLink* link);
    // The mixer strip's picture (see InlineDisplay::Render). Main thread.
    InlineDisplaySurface* RenderStrip(uint32_t maxWidth, uint32_t maxHeight) {
        return mStrip.Render(*mCore, maxWidth, maxHeight);
    }

    // IPlugHost: the editor's gestures, as the open UI's port writes.
    void BeginEdit(int paramIdx) override;
    void PerformEdit(int paramIdx, double normalized) override;
    void EndEdit(int paramIdx) override;

private:
    Instance(const Plugin& plugin, std::unique_ptr<iplug::IPlug> core);
    void ReadEvents();
    void TakeControls(int frames);
    iplug::ITimeInfo TimeInfo() const;
    int PortOf(int paramIdx) const;

    struct Urids {
        LV2_URID atomBlank, atomObject, atomFloat, atomDouble, atomInt, atomLong, timePosition, timeBar, timeBarBeat,
            timeBeatsPerBar, timeBeatUnit, timeBeatsPerMinute, timeSpeed;
    } mUrids{};

    const Plugin& mPlugin;
    std::unique_ptr<iplug::IPlug> mCore;
    double mSampleRate = 0;
    int mBlockFrames = 0;  // the host's largest block, 0: not told
    bool mReadsEvents = false;

    void* mPorts[kMaxPorts] = {};
    float mSent[kNumProParams + 1];  // the control values last handed on, by port up to Enabled
    Transport mTransport;
    InlineDisplay mStrip;
    // The core's channels in layout order: main then key; out. The widest layout's room.
    void* mIn[4] = {};
    void* mOut[2] = {};

    std::mutex mUiLock;  // the UI thread against the idle timer's, never the audio thread
    UiLink mUi;
    bool mUiLinked = false;
};

}  // namespace orvel::lv2
