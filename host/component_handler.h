#pragma once
// The host side of parameter edits and restarts: records every call a
// controller makes, in order, so tests can check what a plug-in reported.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "host/context_menu.h"
#include "vst3/context_menu.h"
#include "vst3/edit_controller.h"
#include "vst3/ptr.h"
#include "vst3/ref_counted.h"

namespace host {

struct HandlerCall {
    enum Kind {
        kBeginEdit,
        kPerformEdit,
        kEndEdit,
        kRestartComponent,
        kSetDirty,
        kRequestOpenEditor,
        kStartGroupEdit,
        kFinishGroupEdit,
    };

    Kind kind;
    vst3::ParamID id = 0;    // the edits
    double value = 0.0;      // performEdit
    vst3::int32 flags = 0;   // restartComponent; setDirty as 0 or 1
    std::string editorName;  // requestOpenEditor

    friend bool operator==(const HandlerCall&, const HandlerCall&) = default;
};

// Thread-safe: plug-ins may misbehave and call from any thread.
class ComponentHandler final
    : public vst3::RefCounted<vst3::IComponentHandler, vst3::IComponentHandler2, vst3::IComponentHandler3> {
public:
    static vst3::IPtr<ComponentHandler> create();

    // IComponentHandler3 is answered only once a test asks for context menus.
    vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    void offerContextMenus(bool offer);
    vst3::IContextMenu* VST3_API createContextMenu(vst3::IPlugView* view, const vst3::ParamID* paramID) override;
    // The menus handed out, oldest first.
    std::vector<vst3::IPtr<ContextMenu>> contextMenus() const;
    // Closes them: their targets (and the plug-in they hold) are released.
    void dropContextMenus();

    vst3::tresult VST3_API beginEdit(vst3::ParamID id) override;
    vst3::tresult VST3_API performEdit(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult VST3_API endEdit(vst3::ParamID id) override;
    vst3::tresult VST3_API restartComponent(vst3::int32 flags) override;
    vst3::tresult VST3_API setDirty(vst3::TBool state) override;
    vst3::tresult VST3_API requestOpenEditor(vst3::FIDString name) override;
    vst3::tresult VST3_API startGroupEdit() override;
    vst3::tresult VST3_API finishGroupEdit() override;

    std::vector<HandlerCall> calls() const;
    std::size_t count(HandlerCall::Kind kind) const;
    void clear();

    ~ComponentHandler() override = default;

private:
    ComponentHandler() = default;
    vst3::tresult record(HandlerCall::Kind kind, vst3::ParamID id = 0, double value = 0.0, vst3::int32 flags = 0,
                         std::string editorName = {});

    mutable std::mutex mutex_;
    std::vector<HandlerCall> calls_;
    bool offerContextMenus_ = false;
    std::vector<vst3::IPtr<ContextMenu>> menus_;
};

}  // namespace host
