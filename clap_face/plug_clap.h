// The CLAP face of a plug-in core: one clap_plugin around an IPlug, translating the host's
// calls, events and extensions into the core's terms.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "clap/extensions.h"
#include "clap/preset_discovery.h"
#include "clap/thread_check.h"
#include "clap_face/gui.h"
#include "clap_face/meters.h"
#include "framework/iplug.h"

namespace iplug {

// The id hosts store for Bypass, beside the parameters' indices: as in VST 3.
inline constexpr clap::clap_id kClapBypassId = BypassParam::kId;

class PlugClap final : public IPlugHost, private thread_role::HostThreads {
public:
    PlugClap(std::unique_ptr<IPlug> core, const clap::clap_plugin_descriptor* desc, const clap::clap_host* host);

    const clap::clap_plugin* Plugin() const { return &mPlugin; }
    static PlugClap& Of(const clap::clap_plugin* plugin) { return *static_cast<PlugClap*>(plugin->plugin_data); }
    IPlug& Core() { return *mCore; }
    const IPlug& Core() const { return *mCore; }
    const clap::clap_host* Host() const { return mHost; }
    ClapGui& Gui() { return mGui; }

    // IPlugHost: the editor's gestures become output events of the next process or flush.
    void BeginEdit(int paramIdx) override;
    void PerformEdit(int paramIdx, double normalized) override;
    void EndEdit(int paramIdx) override;
    // IPlugHost: the host's menu through its context-menu extension, with ours in it.
    bool ShowContextMenu(int paramIdx, int x, int y, const igraphics::IPopupMenu& ours) override {
        return mGui.ShowContextMenu(paramIdx, x, y, ours);
    }
    // IPlugHost: a new latency is the host's restart (request_restart may come from any
    // thread); the next activation takes it.
    void LatencyChanged() override {
        if (mHost && mHost->request_restart) mHost->request_restart(mHost);
    }

    // clap_plugin
    bool Init();
    bool Activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void Deactivate();
    bool StartProcessing();
    void StopProcessing();
    void Reset();
    clap::process_status Process(const clap::clap_process& process);
    const void* Extension(const char* id) const;

    // params
    uint32_t ParamCount() const { return static_cast<uint32_t>(mCore->NParams()) + 1; }
    bool ParamInfo(uint32_t index, clap::clap_param_info& info) const;
    bool ParamValue(clap::clap_id id, double& value) const;
    bool ValueToText(clap::clap_id id, double value, char* out, uint32_t capacity) const;
    bool TextToValue(clap::clap_id id, const char* text, double& value) const;
    void Flush(const clap::clap_input_events* in, const clap::clap_output_events* out);

    // state and state-context: the same bytes in every context
    bool Save(const clap::clap_ostream& stream) const;
    bool Load(const clap::clap_istream& stream);
    bool LoadOwnLayout(const clap::clap_istream& stream);

    // preset-load: a factory preset, by the name the preset-discovery provider gave as its key
    bool LoadPreset(uint32_t locationKind, const char* location, const char* loadKey);

    // audio-ports and audio-ports-config
    uint32_t PortCount(bool isInput) const;
    bool PortInfo(uint32_t index, bool isInput, clap::clap_audio_port_info& info) const;
    uint32_t ConfigCount() const { return static_cast<uint32_t>(mConfigs.size()); }
    bool ConfigInfo(uint32_t index, clap::clap_audio_ports_config& config) const;
    bool SelectConfig(clap::clap_id id);

private:
    // thread-check, for the core's debug checks
    bool IsMainThread() const override;
    bool IsAudioThread() const override;
    // After the host's values changed under it (a state or a preset was loaded).
    void TellHostValuesChanged();

    // The editor's edits on their way to the host: a ring the audio thread drains without
    // waiting; the UI side (main or idle thread) pushes under a lock of its own. Once the
    // ring is full (a host that stopped listening), each parameter keeps what it still owes
    // the host (a begin, its last value, an end), sent after the ring: a gesture the host saw
    // begin always ends, at the last value, and none ends that it did not see begin.
    struct Edit {
        uint16_t type;  // a clap::event kind
        clap::clap_id id;
        double value;  // plain
    };
    struct Pending {
        bool begun = false, hasValue = false, ended = false;
        double value = 0;
        bool open = false;  // the last gesture mark the host will hear is a begin (push side only)
    };
    void PushEdit(const Edit& edit);
    void SendEdits(const clap::clap_output_events* out);
    bool SendEdit(const clap::clap_output_events* out, const Edit& edit);
    Pending& PendingOf(clap::clap_id id);

    // The host's parameter events of one block as the core's ramps.
    void CollectParamEvents(const clap::clap_input_events* in, int frames);
    void CollectRamp(const clap::clap_input_events* in, uint32_t count, uint16_t type, clap::clap_id id, int param,
                     int frames);
    // Outside a block: events take effect at once.
    void ApplyEventsNow(const clap::clap_input_events* in);
    // A host's plain value as the core's normalised one (bypass is its own).
    double Normalized(clap::clap_id id, double plain) const;
    int ParamIndex(clap::clap_id id) const;
    void SetTime(const clap::clap_event_transport* transport);

    std::unique_ptr<IPlug> mCore;
    const clap::clap_host* mHost;
    const clap::clap_host_params* mHostParams = nullptr;
    const clap::clap_host_preset_load* mHostPresetLoad = nullptr;
    const clap::clap_host_thread_check* mHostThreadCheck = nullptr;
    const clap::clap_host_latency* mHostLatency = nullptr;
    clap::clap_plugin mPlugin;
    bool mActive = false;
    // The layouts the host may pick: stereo, mono, mono to stereo, each with its key.
    std::vector<ChannelLayout> mConfigs;
    std::vector<void*> mIn, mOut;  // sized once, filled per block

    static constexpr size_t kEditCapacity = 1024;
    std::array<Edit, kEditCapacity> mEdits{};
    std::atomic<size_t> mEditsHead{0}, mEditsTail{0};
    std::mutex mEditsPushLock;              // never taken by the audio thread
    std::unique_ptr<Pending[]> mPending;    // per parameter, Bypass last; under mPendingBusy
    std::atomic<bool> mAnyPending{false};   // set: edits go to mPending, not the ring
    std::atomic<bool> mPendingBusy{false};  // the push side waits for it, the audio side only tries

    ClapGui mGui;  // last: it goes first, closing the editor while the core is whole
};

}  // namespace iplug
