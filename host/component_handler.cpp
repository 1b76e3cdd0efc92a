/*
 * Each notification from a controller becomes one HandlerCall appended to a shared list, and the
 * query methods hand out copies or counts of that list. Context menus take a separate path: a flag
 * decides whether IComponentHandler3 is answered, and each menu created is also kept here. One
 * mutex guards the calls, the flag and the menus.
 */
#include "host/component_handler.h"

#include <algorithm>

namespace host {

using namespace vst3;

IPtr<ComponentHandler> ComponentHandler::create() { return IPtr<ComponentHandler>::adopt(new ComponentHandler); }

// Fields a call does not use keep their defaults, so whole records can be compared: performEdit(7,
// 0.5) is stored as kind kPerformEdit, id 7, value 0.5, flags 0 and an empty name.
tresult ComponentHandler::record(HandlerCall::Kind kind, ParamID id, double value, int32 flags,
                                 std::string editorName) {
    std::lock_guard lock(mutex_);
    calls_.push_back({kind, id, value, flags, std::move(editorName)});
    return kResultOk;
}

tresult VST3_API ComponentHandler::beginEdit(ParamID id) { return record(HandlerCall::kBeginEdit, id); }

tresult VST3_API ComponentHandler::performEdit(ParamID id, ParamValue value) {
    return record(HandlerCall::kPerformEdit, id, value);
}

tresult VST3_API ComponentHandler::endEdit(ParamID id) { return record(HandlerCall::kEndEdit, id); }

tresult VST3_API ComponentHandler::restartComponent(int32 flags) {
    return record(HandlerCall::kRestartComponent, 0, 0.0, flags);
}

tresult VST3_API ComponentHandler::setDirty(TBool state) {
    return record(HandlerCall::kSetDirty, 0, 0.0, state ? 1 : 0);
}

// A null name is stored as an empty string, since a std::string must not be built from null.
tresult VST3_API ComponentHandler::requestOpenEditor(FIDString name) {
    return record(HandlerCall::kRequestOpenEditor, 0, 0.0, 0, name ? name : "");
}

tresult VST3_API ComponentHandler::startGroupEdit() { return record(HandlerCall::kStartGroupEdit); }

tresult VST3_API ComponentHandler::finishGroupEdit() { return record(HandlerCall::kFinishGroupEdit); }

// The flag is copied out so that the base class runs without the lock. Changing the offer affects
// later queries only; pointers already obtained stay usable.
tresult ComponentHandler::queryInterface(const TUID iid, void** obj) {
    bool offer = false;
    {
        std::lock_guard lock(mutex_);
        offer = offerContextMenus_;
    }
    if (!offer && iid && tuidEqual(iid, IComponentHandler3::iid)) {
        if (obj) *obj = nullptr;
        return kNoInterface;
    }
    return RefCounted::queryInterface(iid, obj);
}

void ComponentHandler::offerContextMenus(bool offer) {
    std::lock_guard lock(mutex_);
    offerContextMenus_ = offer;
}

IContextMenu* ComponentHandler::createContextMenu(IPlugView* view, const ParamID* paramID) {
    if (!view) return nullptr;
    // The id is widened to a signed 64-bit value so that -1 can mean "no parameter" without
    // clashing with a real id.
    IPtr<ContextMenu> menu = ContextMenu::create(paramID ? static_cast<long long>(*paramID) : -1);
    {
        std::lock_guard lock(mutex_);
        menus_.push_back(menu);
    }
    // The list holds its own reference, so the menu can still be inspected after the caller
    // releases this one.
    menu->addRef();  // the caller's reference
    return menu.get();
}

std::vector<IPtr<ContextMenu>> ComponentHandler::contextMenus() const {
    std::lock_guard lock(mutex_);
    return menus_;
}

void ComponentHandler::dropContextMenus() {
    // The old menus are released when this local goes, after the lock. Releasing a target may run
    // plug-in code, which would deadlock if it called back here with the mutex held.
    std::vector<IPtr<ContextMenu>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(menus_);
    }
}

std::vector<HandlerCall> ComponentHandler::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t ComponentHandler::count(HandlerCall::Kind kind) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [kind](const HandlerCall& c) { return c.kind == kind; }));
}

void ComponentHandler::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

}  // namespace host
