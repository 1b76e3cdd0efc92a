#pragma once
// The host's context menu for a parameter: IComponentHandler3 (queried from the
// IComponentHandler), the menu and its items, the plug-in's menu targets, and
// IParameterFinder on the view so that a host can ask what lies under the mouse.

#include <cstddef>

#include "vst3/base.h"
#include "vst3/view.h"

namespace vst3 {

VST3_ALIGN_PUSH

struct IContextMenuItem {
    enum Flags : int32 {
        kIsSeparator = 1 << 0,
        kIsDisabled = 1 << 1,
        kIsChecked = 1 << 2,
        kIsGroupStart = 1 << 3 | kIsDisabled,  // opens a submenu named by the item
        kIsGroupEnd = 1 << 4 | kIsSeparator,   // closes it
    };

    String128 name;
    int32 tag;
    int32 flags;
};

VST3_ALIGN_POP

static_assert(sizeof(IContextMenuItem) == 264 && alignof(IContextMenuItem) == 4);
static_assert(offsetof(IContextMenuItem, tag) == 256 && offsetof(IContextMenuItem, flags) == 260);

// Implemented by the plug-in (and by hosts for their own items).
class IContextMenuTarget : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D};

    // UI thread, after the user picked the item.
    virtual tresult VST3_API executeMenuItem(int32 tag) = 0;
};

class IContextMenu : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D};

    virtual int32 VST3_API getItemCount() = 0;
    virtual tresult VST3_API getItem(int32 index, IContextMenuItem& item, IContextMenuTarget** target) = 0;
    // The host keeps a reference to the target.
    virtual tresult VST3_API addItem(const IContextMenuItem& item, IContextMenuTarget* target) = 0;
    virtual tresult VST3_API removeItem(const IContextMenuItem& item, IContextMenuTarget* target) = 0;
    // View coordinates; modal on some hosts, returns at once on others.
    virtual tresult VST3_API popup(UCoord x, UCoord y) = 0;
};

class IComponentHandler3 : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB};

    // UI thread. `paramID` null or the parameter under the mouse; the plug-in releases the
    // menu; may be null.
    virtual IContextMenu* VST3_API createContextMenu(IPlugView* plugView, const ParamID* paramID) = 0;
};

// Optional, on the view.
class IParameterFinder : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x0F618302, 0x215D4587, 0xA512073C, 0x77B9D383};

    // View coordinates; kResultTrue with the parameter there, kResultFalse where there is none.
    virtual tresult VST3_API findParameter(int32 xPos, int32 yPos, ParamID& resultTag) = 0;
};

}  // namespace vst3
