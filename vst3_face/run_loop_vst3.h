// A VST 3 host's run loop (Linux) as the framework's: what the editor window and the idle
// timer register with.
#pragma once

#include <memory>

#include "framework/run_loop.h"
#include "vst3/linux_runloop.h"
#include "vst3/ptr.h"

namespace iplug {

class Vst3RunLoop final : public IRunLoop {
public:
    explicit Vst3RunLoop(vst3::IPtr<vst3::Linux::IRunLoop> loop) : mLoop(std::move(loop)) {}
    // The run loop `context` offers (a host context, a plug frame), or null.
    static std::shared_ptr<Vst3RunLoop> Of(vst3::FUnknown* context);

    std::unique_ptr<Registration> AddTimer(int ms, std::function<void()> tick) override;
    std::unique_ptr<Registration> AddReader(int fd, std::function<void()> onReadable) override;

private:
    vst3::IPtr<vst3::Linux::IRunLoop> mLoop;
};

}  // namespace iplug
