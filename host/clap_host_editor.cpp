// The CLAP host's side of an editor: gui requests, the main loop's timers and descriptors,
// and context menus the plug-in fills.
#include <algorithm>

#include "host/clap_host.h"
#include "host/loader.h"

namespace host {

using namespace clap;

namespace {

ClapPlugin& Of(const clap_host* h) { return *static_cast<ClapPlugin*>(h->host_data); }

}  // namespace

// Fills the gui, timer, descriptor and menu tables regardless of the offers; hostExtension decides
// which of them the plug-in can obtain. The constructor calls it before the plug-in exists.
void ClapPlugin::offerEditorSide() {
    hostGui_.resize_hints_changed = [](const clap_host* h) { ++Of(h).guiCalls.hintsChanged; };
    // The request is recorded even when acceptResize makes the answer false. Nothing is resized
    // here; the caller acts on guiCalls.
    hostGui_.request_resize = [](const clap_host* h, uint32_t w, uint32_t height) {
        ClapPlugin& self = Of(h);
        self.guiCalls.resizes.emplace_back(w, height);
        return self.acceptResize;
    };
    // The comma operator counts the request and then answers true.
    hostGui_.request_show = [](const clap_host* h) { return ++Of(h).guiCalls.showRequests, true; };
    hostGui_.request_hide = [](const clap_host* h) { return ++Of(h).guiCalls.hideRequests, true; };
    hostGui_.closed = [](const clap_host* h, bool) { ++Of(h).guiCalls.closed; };

    hostTimers_.register_timer = [](const clap_host* h, uint32_t period, clap_id* id) {
        ClapPlugin& self = Of(h);
        // A period of 0 must be refused: its due time would never move on, and runFor would not
        // finish.
        if (!id || period == 0) return false;
        *id = self.nextTimerId_++;
        // Due times are on the virtual clock. A timer registered inside on_timer counts from the
        // moment of that call, since runFor sets now_ first: period 20 registered at 30 is due at
        // 50.
        self.timers_[*id] = {self.nextSerial_++, period, self.now_ + period};
        return true;
    };
    hostTimers_.unregister_timer = [](const clap_host* h, clap_id id) { return Of(h).timers_.erase(id) == 1; };

    hostFds_.register_fd = [](const clap_host* h, int fd, uint32_t flags) {
        // emplace does not overwrite, so a descriptor registered twice gets false and keeps its
        // first flags; modify_fd is the way to change them.
        return fd >= 0 && Of(h).fds_.emplace(fd, flags).second;
    };
    hostFds_.modify_fd = [](const clap_host* h, int fd, uint32_t flags) {
        auto& fds = Of(h).fds_;
        const auto it = fds.find(fd);
        if (it == fds.end()) return false;
        it->second = flags;
        return true;
    };
    hostFds_.unregister_fd = [](const clap_host* h, int fd) { return Of(h).fds_.erase(fd) == 1; };

    // The host's own menu has no items here: populate and perform have nothing to add or do.
    hostMenu_.populate = [](const clap_host*, const clap_context_menu_target*, const clap_context_menu_builder*) {
        return true;
    };
    hostMenu_.perform = [](const clap_host*, const clap_context_menu_target*, clap_id) { return false; };
    hostMenu_.can_popup = [](const clap_host* h) { return Of(h).canPopup; };
    hostMenu_.popup = [](const clap_host* h, const clap_context_menu_target* target, int32_t, int32_t x, int32_t y) {
        ClapPlugin& self = Of(h);
        if (!self.canPopup) return false;
        // The target is copied, as the plug-in's pointer need not outlive the call. A null target
        // is kept as nullopt, the global menu.
        self.popups.push_back({target ? std::optional(*target) : std::nullopt, x, y});
        return true;
    };
}

// ---- Main loop -------------------------------------------------------------------------------

int ClapPlugin::dispatchReadyFds() {
    const auto* support = extension<clap_plugin_posix_fd_support>(ext::kPosixFdSupport);
    if (!support || fds_.empty()) return 0;
    // A copy of the descriptors, because on_fd may register or unregister some and so change fds_
    // during the calls. Those not registered for reading are left out.
    std::vector<int> fds;
    for (const auto& [fd, flags] : fds_)
        if (flags & posix_fd::kRead) fds.push_back(fd);
    // The answers are matched to the descriptors by index, so fds must stay unchanged below.
    const std::vector<bool> ready = loader::readable(fds);
    int called = 0;
    for (size_t i = 0; i < fds.size(); ++i) {
        // An earlier call may have unregistered this one.
        if (!ready[i] || !fds_.count(fds[i])) continue;
        support->on_fd(plugin_, fds[i], posix_fd::kRead);
        ++called;
    }
    return called;
}

// Descriptors are served once, before the clock moves; one that becomes readable during a timer
// call waits for the next run. With a timer of period 30 registered at 0, runFor(100) calls it at
// 30, 60 and 90, leaves the clock at 100 and the timer due at 120.
void ClapPlugin::runFor(uint64_t milliseconds) {
    dispatchReadyFds();
    const auto* support = extension<clap_plugin_timer_support>(ext::kTimerSupport);
    const uint64_t until = now_ + milliseconds;
    // The earliest timer due by `until` (the first registered on a tie), searched afresh each
    // time: a call may register or unregister timers.
    for (;;) {
        auto next = std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
            return a.second.due != b.second.due ? a.second.due < b.second.due : a.second.serial < b.second.serial;
        });
        // Inclusive: a timer due exactly at `until` still fires. Without the plug-in's timer
        // extension no timer is called, but the clock advances all the same.
        if (!support || next == timers_.end() || next->second.due > until) break;
        now_ = next->second.due;
        // Moved on before the call, since on_timer may unregister this very timer and so
        // invalidate `next`. Adding the period to the due time keeps the timer on its grid.
        next->second.due += next->second.period;
        support->on_timer(plugin_, next->first);
    }
    now_ = until;
}

// ---- Context menus ---------------------------------------------------------------------------

namespace {

// Collects the items of one populate call; reached through the builder's ctx.
struct Builder {
    std::vector<ClapPlugin::MenuItem> items;
    bool plain;
};

// The kind decides which struct `data` points to, so it must be examined before any cast. Labels
// are copied into strings and so outlive the plug-in's data, but they must not be null.
bool AddItem(const clap_context_menu_builder* b, uint32_t kind, const void* data) {
    auto& self = *static_cast<Builder*>(b->ctx);
    ClapPlugin::MenuItem item{kind, {}};
    switch (kind) {
        case menu_item::kEntry: {
            const auto* e = static_cast<const clap_context_menu_entry*>(data);
            item.label = e->label;
            item.enabled = e->is_enabled;
            item.action = e->action_id;
            break;
        }
        case menu_item::kCheckEntry: {
            const auto* e = static_cast<const clap_context_menu_check_entry*>(data);
            item.label = e->label;
            item.enabled = e->is_enabled;
            item.checked = e->is_checked;
            item.action = e->action_id;
            break;
        }
        case menu_item::kBeginSubmenu: {
            const auto* e = static_cast<const clap_context_menu_submenu*>(data);
            item.label = e->label;
            item.enabled = e->is_enabled;
            break;
        }
        case menu_item::kTitle: {
            const auto* e = static_cast<const clap_context_menu_item_title*>(data);
            item.label = e->title;
            item.enabled = e->is_enabled;
            break;
        }
        // These two carry nothing to read, so `data` is not touched and may be null.
        case menu_item::kSeparator:
        case menu_item::kEndSubmenu: break;
        default: return false;
    }
    // Must agree with the builder's support query in menuItems: a plain menu refuses check
    // entries, titles and both ends of a submenu, even when the plug-in adds them without asking.
    if (self.plain && kind != menu_item::kEntry && kind != menu_item::kSeparator) return false;
    self.items.push_back(std::move(item));
    return true;
}

}  // namespace

std::vector<ClapPlugin::MenuItem> ClapPlugin::menuItems(const clap_context_menu_target* target, bool plain,
                                                        bool* ok) const {
    Builder b{{}, plain};
    // The last member answers whether a kind is supported, which lets the plug-in adapt its menu
    // before adding. The builder and b are on the stack, so the plug-in may use them only during
    // populate.
    const clap_context_menu_builder builder{&b, &AddItem, [](const clap_context_menu_builder* bu, uint32_t kind) {
                                                return !static_cast<Builder*>(bu->ctx)->plain ||
                                                       kind == menu_item::kEntry || kind == menu_item::kSeparator;
                                            }};
    const auto* menu = extension<clap_plugin_context_menu>(ext::kContextMenu);
    const bool populated = menu && menu->populate(plugin_, target, &builder);
    if (ok) *ok = populated;
    // A failed populate drops the items it had already added. An empty result alone is ambiguous;
    // `ok` tells a failure from a menu with nothing in it.
    return populated ? b.items : std::vector<MenuItem>{};
}

// False without a context menu extension, otherwise the plug-in's own answer. `action` is an id as
// collected by menuItems.
bool ClapPlugin::performMenu(const clap_context_menu_target* target, clap_id action) const {
    const auto* menu = extension<clap_plugin_context_menu>(ext::kContextMenu);
    return menu && menu->perform(plugin_, target, action);
}

}  // namespace host
