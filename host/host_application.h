#pragma once
// The host context handed to a module's factory and to initialize(): names
// the host, creates messages, and offers the run loop.

#include <string>

#include "host/run_loop.h"
#include "vst3/host.h"
#include "vst3/ptr.h"
#include "vst3/ref_counted.h"

namespace host {

inline constexpr const char* kDefaultHostName = "orvel host";

class HostApplication final : public vst3::RefCounted<vst3::IHostApplication, vst3::IPlugInterfaceSupport> {
public:
    static vst3::IPtr<HostApplication> create(std::string name = kDefaultHostName);

    // Also answers Linux::IRunLoop with the run loop (a separate object).
    vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override;

    vst3::tresult VST3_API getName(vst3::String128 name) override;
    // IMessage and IAttributeList; the cid and iid must be the same.
    vst3::tresult VST3_API createInstance(vst3::TUID cid, vst3::TUID iid, void** obj) override;
    // True for the plug-in interfaces this host calls.
    vst3::tresult VST3_API isPlugInterfaceSupported(const vst3::TUID iid) override;

    RunLoop& runLoop() const { return *runLoop_.get(); }
    const std::string& name() const { return name_; }

    ~HostApplication() override = default;

private:
    explicit HostApplication(std::string name);

    std::string name_;
    vst3::IPtr<RunLoop> runLoop_;
};

}  // namespace host
