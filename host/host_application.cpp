/*
 * Plug-ins reach the host's services through this one context object: its name, new messages and
 * attribute lists, and the run loop. The run loop is created with the host and held by it, but
 * counts its own references. Objects from createInstance belong to the caller.
 */
#include "host/host_application.h"

#include "host/message.h"
#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/edit_controller.h"
#include "vst3/strings.h"
#include "vst3/units.h"

namespace host {

using namespace vst3;

HostApplication::HostApplication(std::string name) : name_(std::move(name)), runLoop_(RunLoop::create()) {}

IPtr<HostApplication> HostApplication::create(std::string name) {
    return IPtr<HostApplication>::adopt(new HostApplication(std::move(name)));
}

tresult VST3_API HostApplication::queryInterface(const TUID iid, void** obj) {
    if (obj && iid && tuidEqual(iid, Linux::IRunLoop::iid)) {
        // The caller's reference is taken on the run loop, because that is the object it will
        // later release.
        runLoop_->addRef();
        *obj = static_cast<Linux::IRunLoop*>(runLoop_.get());
        return kResultOk;
    }
    return RefCounted::queryInterface(iid, obj);
}

tresult VST3_API HostApplication::getName(String128 name) {
    if (!name) return kInvalidArgument;
    // The limit of 128 is the size of a String128 in UTF-16 units.
    copyToUtf16(name_, name, 128);
    return kResultOk;
}

tresult VST3_API HostApplication::createInstance(TUID cid, TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid || !tuidEqual(cid, iid)) return kNotImplemented;
    // take() gives up the local reference to the caller. The cast to the interface comes before
    // the conversion to void*, since the caller reads the pointer back as that interface type.
    if (tuidEqual(cid, IMessage::iid)) {
        *obj = static_cast<IMessage*>(Message::create().take());
        return kResultOk;
    }
    if (tuidEqual(cid, IAttributeList::iid)) {
        *obj = static_cast<IAttributeList*>(AttributeList::create().take());
        return kResultOk;
    }
    return kNotImplemented;
}

tresult VST3_API HostApplication::isPlugInterfaceSupported(const TUID iid) {
    const FUID used[] = {IComponent::iid,       IAudioProcessor::iid, IEditController::iid,
                         IConnectionPoint::iid, IUnitInfo::iid,       IProcessContextRequirements::iid};
    for (const FUID& id : used)
        if (tuidEqual(iid, id)) return kResultTrue;
    return kResultFalse;
}

}  // namespace host
