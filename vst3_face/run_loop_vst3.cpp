/*
 * Turns timer and descriptor requests into registrations with a VST 3 host's run loop. The given
 * function is wrapped in a handler the loop can call, and a successful request returns an object
 * that owns the registration. Destroying that object ends the callbacks, so the caller must keep
 * it; a refused request returns null.
 */
#include "vst3_face/run_loop_vst3.h"

#include "vst3_face/run_loop_handlers.h"

namespace iplug {

namespace {

// Each registration holds the loop and its handler; the handler is detached first, so a
// call the loop still makes after it went does nothing.
template <class Handler>
class Registered final : public IRunLoop::Registration {
public:
    using Unregister = vst3::tresult (VST3_API vst3::Linux::IRunLoop::*)(typename Handler::Interface*);
    Registered(vst3::IPtr<vst3::Linux::IRunLoop> loop, vst3::IPtr<Handler> handler, Unregister unregister)
        : mLoop(std::move(loop)), mHandler(std::move(handler)), mUnregister(unregister) {}
    // The unregister result is ignored: once detached, the handler stays silent even if the loop
    // refuses.
    ~Registered() override {
        mHandler->Detach();
        (mLoop.get()->*mUnregister)(mHandler.get());
    }

private:
    vst3::IPtr<vst3::Linux::IRunLoop> mLoop;
    vst3::IPtr<Handler> mHandler;
    // Differs by handler type: unregisterTimer for TimerCallback, unregisterEventHandler for
    // EventCallback.
    Unregister mUnregister;
};

}  // namespace

std::shared_ptr<Vst3RunLoop> Vst3RunLoop::Of(vst3::FUnknown* context) {
    auto loop = vst3::queryAs<vst3::Linux::IRunLoop>(context);
    return loop ? std::make_shared<Vst3RunLoop>(std::move(loop)) : nullptr;
}

std::unique_ptr<IRunLoop::Registration> Vst3RunLoop::AddTimer(int ms, std::function<void()> tick) {
    auto handler = vst3::IPtr<TimerCallback>::adopt(new TimerCallback(std::move(tick)));
    if (mLoop->registerTimer(handler.get(), static_cast<vst3::Linux::TimerInterval>(ms)) != vst3::kResultOk) {
        // Silences the handler in case the loop kept a reference despite refusing it.
        handler->Detach();
        return nullptr;
    }
    // mLoop is copied, not moved, so this object can register more and the registration may
    // outlive it.
    return std::make_unique<Registered<TimerCallback>>(mLoop, std::move(handler),
                                                       &vst3::Linux::IRunLoop::unregisterTimer);
}

std::unique_ptr<IRunLoop::Registration> Vst3RunLoop::AddReader(int fd, std::function<void()> onReadable) {
    auto handler = vst3::IPtr<EventCallback>::adopt(new EventCallback(std::move(onReadable)));
    // fd is only passed on; ending the registration does not close it.
    if (mLoop->registerEventHandler(handler.get(), fd) != vst3::kResultOk) {
        handler->Detach();
        return nullptr;
    }
    return std::make_unique<Registered<EventCallback>>(mLoop, std::move(handler),
                                                       &vst3::Linux::IRunLoop::unregisterEventHandler);
}

}  // namespace iplug
