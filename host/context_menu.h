#pragma once
// A host's context menu as IComponentHandler3 hands it out: it starts with the host's own
// items, keeps what the plug-in adds with its targets, records where it was asked to pop
// up, and runs an item's target the way a host does once the user picked it.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vst3/context_menu.h"
#include "vst3/ptr.h"
#include "vst3/ref_counted.h"

namespace host {

class ContextMenu final : public vst3::RefCounted<vst3::IContextMenu> {
public:
    // `paramId`: what the plug-in asked the menu for, -1 for none.
    static vst3::IPtr<ContextMenu> create(long long paramId);

    vst3::int32 VST3_API getItemCount() override;
    vst3::tresult VST3_API getItem(vst3::int32 index, vst3::IContextMenuItem& item,
                                   vst3::IContextMenuTarget** target) override;
    vst3::tresult VST3_API addItem(const vst3::IContextMenuItem& item, vst3::IContextMenuTarget* target) override;
    vst3::tresult VST3_API removeItem(const vst3::IContextMenuItem& item, vst3::IContextMenuTarget* target) override;
    vst3::tresult VST3_API popup(vst3::UCoord x, vst3::UCoord y) override;

    long long paramId() const { return paramId_; }
    // Names in order, UTF-8; separators as "-", a submenu's start as "Name {" and its end as "}".
    std::vector<std::string> names() const;
    std::vector<std::pair<int, int>> popups() const;
    // Picks the first item named `name`: its target's executeMenuItem with its tag.
    vst3::tresult choose(const std::string& name);

    ~ContextMenu() override = default;

private:
    explicit ContextMenu(long long paramId) : paramId_(paramId) {}
    struct Entry {
        vst3::IContextMenuItem item;
        vst3::IPtr<vst3::IContextMenuTarget> target;
    };
    const long long paramId_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<std::pair<int, int>> popups_;
};

}  // namespace host
