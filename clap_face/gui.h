// The editor as a CLAP host embeds it: the core's editor session behind the gui extension,
// driven on Linux by the host's timers and descriptors, with our items in the host's context
// menu. One per instance; every call on the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "clap/context_menu.h"
#include "clap/gui.h"
#include "clap/host_loop.h"
#include "framework/editor_session.h"
#include "framework/igraphics/ipopupmenu.h"

namespace iplug {

class ClapRunLoop;
class IPlug;

class ClapGui {
public:
    ClapGui(IPlug& core, const clap::clap_host* host);
    ~ClapGui();

    // In the plug-in's init: the host's extensions, and its loop offered to the core before
    // the idle timer starts, so that with a host offering timers no thread of ours runs.
    void Init();
    // The tables of the gui, timer-support, posix-fd-support and context-menu extensions, or
    // null for another id.
    static const void* Extension(const char* id);

    // ---- gui ---------------------------------------------------------------------------------
    // Embedded only, in the platform's own window system (x11 on Linux, win32 on Windows); on
    // Linux only with the host's timers, the editor's only clock there.
    bool IsApiSupported(const char* api, bool isFloating) const;
    bool Create(const char* api, bool isFloating);
    void Destroy();
    bool SetScale(double scale);
    bool GetSize(uint32_t& width, uint32_t& height) const;
    bool GetResizeHints(clap::clap_gui_resize_hints& hints) const;
    bool AdjustSize(uint32_t& width, uint32_t& height) const;
    bool SetSize(uint32_t width, uint32_t height);
    bool SetParent(const clap::clap_window& window);
    bool SetVisible(bool visible);

    // ---- The host's loop ---------------------------------------------------------------------
    void OnTimer(clap::clap_id id);
    void OnFd(int fd, uint32_t flags);

    // ---- context-menu ------------------------------------------------------------------------
    // The host's menu for `paramIdx` (-1: the whole plug-in) at a point of the editor's window,
    // asked to carry `ours`; false when the host cannot show one.
    bool ShowContextMenu(int paramIdx, int x, int y, const igraphics::IPopupMenu& ours);
    // The host building a menu: ours go into the one we asked for, none into the host's own.
    bool Populate(const clap::clap_context_menu_target* target, const clap::clap_context_menu_builder& builder) const;
    // A pick among ours; false for an action that is not ours.
    bool Perform(const clap::clap_context_menu_target* target, clap::clap_id action);

private:
    bool EditorPossible() const;
    bool IsMenuTarget(const clap::clap_context_menu_target* target) const;

    IPlug& mCore;
    const clap::clap_host* mHost;
    const clap::clap_host_gui* mHostGui = nullptr;
    const clap::clap_host_context_menu* mHostMenu = nullptr;
    std::shared_ptr<ClapRunLoop> mRunLoop;    // Linux, with the host's timers
    std::unique_ptr<EditorSession> mSession;  // between create and destroy
    bool mVisible = false;                    // between show and hide

    // Our items of the host's last menu, copied: picks may come after the editor's own menu
    // changed. Indices are the action ids.
    struct MenuItem {
        std::string text;
        int flags;
    };
    std::vector<MenuItem> mMenuItems;
    clap::clap_context_menu_target mMenuTarget{};
};

}  // namespace iplug
