// The CLAP face of a plug-in core: one clap_plugin around an IPlug, translating the host's
// calls, events and extensions into the core's terms.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "clap/extensions.h"
#include "framework/iplug.h"

namespace iplug {

// The id hosts store for Bypass, beside the parameters' indices: as in VST 3.
inline constexpr clap::clap_id kClapBypassId = BypassParam::kId;

class PlugClap final : public IPlugHost {
public:
    PlugClap(std::unique_ptr<IPlug> core, const clap::clap_plugin_descriptor* desc, const clap::clap_host* host);

    const clap::clap_plugin* Plugin() const { return &mPlugin; }
    static PlugClap& Of(const clap::clap_plugin* plugin) { return *static_cast<PlugClap*>(plugin->plugin_data); }
    IPlug& Core() { return *mCore; }

    // IPlugHost: the editor's gestures become output events of the next process or flush.
    void BeginEdit(int paramIdx) override;
    void PerformEdit(int paramIdx, double normalized) override;
    void EndEdit(int paramIdx) override;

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

    // state
    bool Save(const clap::clap_ostream& stream) const;
    bool Load(const clap::clap_istream& stream);
    bool LoadOwnLayout(const clap::clap_istream& stream);

    // audio-ports and audio-ports-config
    uint32_t PortCount(bool isInput) const;
    bool PortInfo(uint32_t index, bool isInput, clap::clap_audio_port_info& info) const;
    uint32_t ConfigCount() const { return static_cast<uint32_t>(mConfigs.size()); }
    bool ConfigInfo(uint32_t index, clap::clap_audio_ports_config& config) const;
    bool SelectConfig(clap::clap_id id);

private:
    // The editor's edits on their way to the host: a ring the audio thread drains without
    // waiting; the UI side (main or idle thread) pushes under a lock of its own.
    struct Edit {
        uint16_t type;  // a clap::event kind
        clap::clap_id id;
        double value;  // plain
    };
    void PushEdit(const Edit& edit);
    void SendEdits(const clap::clap_output_events* out);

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
    clap::clap_plugin mPlugin;
    bool mActive = false;
    // The layouts the host may pick: stereo, mono, mono to stereo, each with its key.
    std::vector<ChannelLayout> mConfigs;
    std::vector<void*> mIn, mOut;  // sized once, filled per block

    static constexpr size_t kEditCapacity = 1024;
    std::array<Edit, kEditCapacity> mEdits{};
    std::atomic<size_t> mEditsHead{0}, mEditsTail{0};
    std::mutex mEditsPushLock;  // never taken by the audio thread
};

}  // namespace iplug
