/*
 * An ordered list of entries pairs each item with its target, and nothing is ever drawn. Plug-ins
 * fill the list through addItem and removeItem, popup only notes the position, and choose later
 * stands in for the user's click. The mutex guards both the entries and the recorded positions.
 */
#include "host/context_menu.h"

#include "vst3/strings.h"

namespace host {

using namespace vst3;

IPtr<ContextMenu> ContextMenu::create(long long paramId) {
    IPtr<ContextMenu> menu = IPtr<ContextMenu>::adopt(new ContextMenu(paramId));
    // What a host offers for a parameter of its own.
    if (paramId >= 0) {
        IContextMenuItem automation{};
        copyToUtf16("Show automation", automation.name);
        automation.tag = 1;
        // With no target this item can be listed but not run: choosing it gives kResultFalse.
        menu->entries_.push_back({automation, nullptr});
    }
    return menu;
}

int32 ContextMenu::getItemCount() {
    std::lock_guard lock(mutex_);
    return static_cast<int32>(entries_.size());
}

// A bad index leaves both outputs untouched. The target comes without a reference of its own, so a
// caller that keeps it past the entry's life must add one.
tresult ContextMenu::getItem(int32 index, IContextMenuItem& item, IContextMenuTarget** target) {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int32>(entries_.size())) return kInvalidArgument;
    item = entries_[index].item;
    if (target) *target = entries_[index].target.get();  // borrowed
    return kResultOk;
}

tresult ContextMenu::addItem(const IContextMenuItem& item, IContextMenuTarget* target) {
    std::lock_guard lock(mutex_);
    entries_.push_back({item, IPtr<IContextMenuTarget>(target)});
    return kResultOk;
}

// Tag and target pointer must both match, as tags alone may repeat between targets; the name is
// ignored. Only the first match goes.
tresult ContextMenu::removeItem(const IContextMenuItem& item, IContextMenuTarget* target) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->item.tag == item.tag && it->target.get() == target) {
            entries_.erase(it);
            return kResultOk;
        }
    return kResultFalse;
}

tresult ContextMenu::popup(UCoord x, UCoord y) {
    std::lock_guard lock(mutex_);
    popups_.emplace_back(x, y);
    return kResultOk;
}

// A checked item gets a leading star, so "Bypass" is listed as "*Bypass"; choose still expects the
// plain name.
std::vector<std::string> ContextMenu::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const Entry& e : entries_) {
        const int32 flags = e.item.flags;
        // The group flags combine several bits, so the whole mask is compared. A group end also
        // carries the separator bit and must be tested before plain separators.
        if ((flags & IContextMenuItem::kIsGroupEnd) == IContextMenuItem::kIsGroupEnd)
            out.push_back("}");
        else if ((flags & IContextMenuItem::kIsGroupStart) == IContextMenuItem::kIsGroupStart)
            out.push_back(toUtf8(e.item.name) + " {");
        else if (flags & IContextMenuItem::kIsSeparator)
            out.push_back("-");
        else
            out.push_back(std::string((flags & IContextMenuItem::kIsChecked) ? 1 : 0, '*').append(toUtf8(e.item.name)));
    }
    return out;
}

std::vector<std::pair<int, int>> ContextMenu::popups() const {
    std::lock_guard lock(mutex_);
    return popups_;
}

tresult ContextMenu::choose(const std::string& name) {
    // This reference keeps the target alive during the call, even if its entry is removed
    // meanwhile.
    IPtr<IContextMenuTarget> target;
    int32 tag = 0;
    {
        std::lock_guard lock(mutex_);
        // Separators and disabled items are passed over, so a later enabled item of the same name
        // can match. The search ends at the first match even when that entry has no target.
        for (const Entry& e : entries_)
            if (toUtf8(e.item.name) == name &&
                !(e.item.flags & (IContextMenuItem::kIsSeparator | IContextMenuItem::kIsDisabled))) {
                target = e.target;
                tag = e.item.tag;
                break;
            }
    }
    // Outside the lock: the target may open another menu.
    return target ? target->executeMenuItem(tag) : kResultFalse;
}

}  // namespace host
