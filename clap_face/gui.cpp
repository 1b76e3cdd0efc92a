/*
 * Puts the plug-in's editor behind CLAP's gui extension and lends its context menu to the host's
 * own. Lambdas in constant tables turn the host's C calls into calls on the ClapGui of the given
 * clap_plugin. Init has to run first, since it fetches the host's extensions and, off Windows, the
 * run loop that Create depends on. Create then makes the session, SetParent opens its window,
 * SetVisible shows it and Destroy drops it. The menu runs the other way: ShowContextMenu copies
 * the items and asks the host to pop up, and the host calls back into Populate for the entries and
 * Perform with the picked index.
 */
#include "clap_face/gui.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "clap_face/plug_clap.h"
#include "clap_face/run_loop_clap.h"
#include "framework/editor_window.h"

namespace iplug {

using namespace clap;

namespace {

#if defined(_WIN32)
constexpr const char* kOurApi = window_api::kWin32;
constexpr bool kNeedsHostLoop = false;  // the window's own messages drive it
#else
constexpr const char* kOurApi = window_api::kX11;
// Makes EditorPossible insist on mRunLoop, so Create fails on this platform when Init got no loop.
constexpr bool kNeedsHostLoop = true;
#endif

// A null name counts as foreign, which keeps strcmp away from it.
bool IsOurApi(const char* api) { return api && std::strcmp(api, kOurApi) == 0; }

ClapGui& Gui(const clap_plugin* p) { return PlugClap::Of(p).Gui(); }

// Clamps instead of wrapping: 4294967295 becomes 2147483647 rather than -1, so a huge size from
// the host stays positive.
int AsInt(uint32_t v) { return static_cast<int>(std::min<uint32_t>(v, std::numeric_limits<int>::max())); }

// Pointers the host passes in are tested here, before they are dereferenced, so the methods can
// take references.
const clap_plugin_gui kGuiTable{
    [](const clap_plugin* p, const char* api, bool floating) { return Gui(p).IsApiSupported(api, floating); },
    [](const clap_plugin* p, const char** api, bool* floating) {
        // The preference is the one api this build supports, embedded. Where no editor can be
        // shown the call fails and leaves the host's variables as they were.
        if (!api || !floating || !Gui(p).IsApiSupported(kOurApi, false)) return false;
        *api = kOurApi;
        *floating = false;
        return true;
    },
    [](const clap_plugin* p, const char* api, bool floating) { return Gui(p).Create(api, floating); },
    [](const clap_plugin* p) { Gui(p).Destroy(); },
    [](const clap_plugin* p, double scale) { return Gui(p).SetScale(scale); },
    [](const clap_plugin* p, uint32_t* w, uint32_t* h) { return w && h && Gui(p).GetSize(*w, *h); },
    [](const clap_plugin*) { return true; },
    [](const clap_plugin* p, clap_gui_resize_hints* hints) { return hints && Gui(p).GetResizeHints(*hints); },
    [](const clap_plugin* p, uint32_t* w, uint32_t* h) { return w && h && Gui(p).AdjustSize(*w, *h); },
    [](const clap_plugin* p, uint32_t w, uint32_t h) { return Gui(p).SetSize(w, h); },
    [](const clap_plugin* p, const clap_window* window) { return window && Gui(p).SetParent(*window); },
    [](const clap_plugin*, const clap_window*) { return false; },  // floating windows are refused
    [](const clap_plugin*, const char*) {},
    [](const clap_plugin* p) { return Gui(p).SetVisible(true); },
    [](const clap_plugin* p) { return Gui(p).SetVisible(false); },
};

const clap_plugin_timer_support kTimerTable{
    [](const clap_plugin* p, clap_id id) { Gui(p).OnTimer(id); },
};

const clap_plugin_posix_fd_support kFdTable{
    [](const clap_plugin* p, int fd, uint32_t flags) { Gui(p).OnFd(fd, flags); },
};

const clap_plugin_context_menu kContextMenuTable{
    [](const clap_plugin* p, const clap_context_menu_target* target, const clap_context_menu_builder* builder) {
        // Tested once here because Populate calls add_item without looking.
        return builder && builder->add_item && Gui(p).Populate(target, *builder);
    },
    [](const clap_plugin* p, const clap_context_menu_target* target, clap_id action) {
        return Gui(p).Perform(target, action);
    },
};

}  // namespace

ClapGui::ClapGui(IPlug& core, const clap_host* host) : mCore(core), mHost(host) {}

ClapGui::~ClapGui() { Destroy(); }

void ClapGui::Init() {
    // Without a way to ask, the extension pointers and the loop stay null, and the methods that
    // use them test for that.
    if (!mHost || !mHost->get_extension) return;
    mHostGui = static_cast<const clap_host_gui*>(mHost->get_extension(mHost, ext::kGui));
    mHostMenu = static_cast<const clap_host_context_menu*>(mHost->get_extension(mHost, ext::kContextMenu));
    // A host may know the extension by just one of two ids; the same struct serves both.
    if (!mHostMenu)
        mHostMenu = static_cast<const clap_host_context_menu*>(mHost->get_extension(mHost, ext::kContextMenuCompat));
#if !defined(_WIN32)
    // A null loop is allowed for: EditorPossible then refuses an editor, and OnTimer and OnFd do
    // nothing.
    mRunLoop = ClapRunLoop::Of(mHost);
    mCore.OfferHostRunLoop(mRunLoop);
#endif
}

// Static because the tables are constants shared by all instances; their entries find the instance
// through the clap_plugin they are given.
const void* ClapGui::Extension(const char* id) {
    if (std::strcmp(id, ext::kGui) == 0) return &kGuiTable;
    if (std::strcmp(id, ext::kContextMenu) == 0 || std::strcmp(id, ext::kContextMenuCompat) == 0)
        return &kContextMenuTable;
#if !defined(_WIN32)
    // Offered just where a host loop is used: on Windows mRunLoop stays null, and these calls
    // would have nowhere to go.
    if (std::strcmp(id, ext::kTimerSupport) == 0) return &kTimerTable;
    if (std::strcmp(id, ext::kPosixFdSupport) == 0) return &kFdTable;
#endif
    return nullptr;
}

// ---- gui -------------------------------------------------------------------------------------

bool ClapGui::EditorPossible() const {
    return mCore.HasEditor() && EditorWindow::Available() && (!kNeedsHostLoop || mRunLoop);
}

// What the plug-in can show at all: hosts ask this of a bare host of their own while they scan
// (without the loop their real instances offer) and remember the answer, so the host's loop is
// asked for only when an editor is made.
bool ClapGui::IsApiSupported(const char* api, bool isFloating) const {
    return !isFloating && IsOurApi(api) && mCore.HasEditor() && EditorWindow::Available();
}

bool ClapGui::Create(const char* api, bool isFloating) {
    // A second Create without a Destroy is refused, so a live session is not replaced.
    // EditorPossible adds the loop to the test, which means a host that got true from
    // IsApiSupported can still get false here.
    if (mSession || !IsApiSupported(api, isFloating) || !EditorPossible()) return false;
    // The zoom is kept in percent: 150 gives the session a factor of 1.5.
    mSession = std::make_unique<EditorSession>(mCore, mCore.GetEditorZoomPercent() / 100.f);
    // Capturing `this` holds because the session that owns the callback is itself owned by this
    // object.
    mSession->mRequestSize = [this](int w, int h) {
        using R = EditorSession::EResize;
        // A host that cannot be asked is told apart from one that was asked and said no.
        if (!mHostGui || !mHostGui->request_resize) return R::kNoHost;
        return mHostGui->request_resize(mHost, static_cast<uint32_t>(w), static_cast<uint32_t>(h)) ? R::kAccepted
                                                                                                   : R::kRefused;
    };
    mVisible = false;
    return true;
}

void ClapGui::Destroy() {
    // The window unregisters its timer and reader with the host as it closes.
    mSession.reset();
    // A pick may still arrive after the editor is gone. With the list empty IsMenuTarget is false,
    // and Perform turns it down.
    mMenuItems.clear();
    mVisible = false;
}

bool ClapGui::SetScale(double scale) { return mSession && mSession->SetHostScale(static_cast<float>(scale)); }

bool ClapGui::GetSize(uint32_t& width, uint32_t& height) const {
    if (!mSession) return false;
    width = static_cast<uint32_t>(mSession->Width());
    height = static_cast<uint32_t>(mSession->Height());
    return true;
}

// Any size of the editor's own proportion.
bool ClapGui::GetResizeHints(clap_gui_resize_hints& hints) const {
    // Needs no session: the ratio comes from the core's own editor size, so a host may ask before
    // Create.
    if (!mCore.HasEditor()) return false;
    hints.can_resize_horizontally = hints.can_resize_vertically = true;
    hints.preserve_aspect_ratio = true;
    hints.aspect_ratio_width = static_cast<uint32_t>(mCore.EditorWidth());
    hints.aspect_ratio_height = static_cast<uint32_t>(mCore.EditorHeight());
    return true;
}

bool ClapGui::AdjustSize(uint32_t& width, uint32_t& height) const {
    if (!mSession) return false;
    int w = AsInt(width), h = AsInt(height);
    // Changes w and h in place, and the result goes back through the same references the host's
    // wish came in by.
    mSession->ConstrainSize(w, h);
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    return true;
}

bool ClapGui::SetSize(uint32_t width, uint32_t height) {
    return mSession && mSession->Resize(AsInt(width), AsInt(height));
}

bool ClapGui::SetParent(const clap_window& window) {
    // One parent per session: once the window is open a further call fails. The api name says
    // which member of the window's union is valid, so it is checked before that member is read.
    if (!mSession || mSession->IsOpen() || !IsOurApi(window.api)) return false;
#if defined(_WIN32)
    void* parent = window.win32;
#else
    // An X11 window id is an integer; it is widened to pointer size so that it can travel in the
    // same void* as a Windows handle.
    void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(window.x11));
#endif
    if (!mSession->Open(parent, mRunLoop.get())) return false;
    // Hidden until the host shows it, as created.
    mSession->Window()->SetVisible(mVisible);
    return true;
}

bool ClapGui::SetVisible(bool visible) {
    if (!mSession) return false;
    // Remembered even while no window is open: a show that comes before SetParent succeeds here,
    // and SetParent applies it once the window exists.
    mVisible = visible;
    if (EditorWindow* window = mSession->Window()) window->SetVisible(visible);
    return true;
}

// ---- The host's loop -------------------------------------------------------------------------

void ClapGui::OnTimer(clap_id id) {
    if (mRunLoop) mRunLoop->OnTimer(id);
}

void ClapGui::OnFd(int fd, uint32_t flags) {
    if (mRunLoop) mRunLoop->OnFd(fd, flags);
}

// ---- context-menu ----------------------------------------------------------------------------

bool ClapGui::ShowContextMenu(int paramIdx, int x, int y, const igraphics::IPopupMenu& ours) {
    // Returning here leaves the items and target of an earlier menu untouched.
    if (!mHostMenu || !mHostMenu->can_popup || !mHostMenu->popup || !mHostMenu->can_popup(mHost)) return false;
    // A parameter's index is also its CLAP id, so index 3 gives the target {kParam, 3}. A negative
    // index gives the global target.
    mMenuTarget = paramIdx >= 0 ? clap_context_menu_target{menu_target::kParam, static_cast<clap_id>(paramIdx)}
                                : clap_context_menu_target{menu_target::kGlobal, 0};
    mMenuItems.clear();
    for (int i = 0; i < ours.NItems(); ++i)
        mMenuItems.push_back({ours.GetItem(i)->GetText(), ours.GetItem(i)->GetFlags()});
    // Set first: the host may build its menu, and take a pick, before popup returns.
    if (mHostMenu->popup(mHost, &mMenuTarget, 0, x, y)) return true;
    // No menu came up, so no pick is due; an empty list also keeps these items out of menus the
    // host builds later.
    mMenuItems.clear();
    return false;
}

// Tells whether a menu being built, or a pick, belongs to the menu last asked for. An empty list
// means none is out, and a null target counts as the global one.
bool ClapGui::IsMenuTarget(const clap_context_menu_target* target) const {
    if (mMenuItems.empty()) return false;
    if (!target || target->kind == menu_target::kGlobal) return mMenuTarget.kind == menu_target::kGlobal;
    return target->kind == mMenuTarget.kind && target->id == mMenuTarget.id;
}

// Headings open a submenu, as in the VST 3 host's menu (a plain title where the host has no
// submenus); a check mark only where the host draws one.
bool ClapGui::Populate(const clap_context_menu_target* target, const clap_context_menu_builder& builder) const {
    // A menu that is not ours is no error: nothing is added and the host goes on with its own.
    if (!IsMenuTarget(target)) return true;
    // A builder that offers no `supports` is taken to accept every kind.
    const auto supports = [&](uint32_t kind) { return !builder.supports || builder.supports(&builder, kind); };
    // Both halves are needed, since a submenu that could not be closed would swallow the items
    // after it.
    const bool submenus = supports(menu_item::kBeginSubmenu) && supports(menu_item::kEndSubmenu);
    bool inSubmenu = false, ok = true;
    // The call stands before `&& ok`, so after one refusal the remaining items are still offered,
    // while the result stays false.
    const auto add = [&](uint32_t kind, const void* data) { ok = builder.add_item(&builder, kind, data) && ok; };
    // The index serves as the action id and counts headings and separators too. Heading A, entry
    // x, heading B, entry y become: begin A, x with id 1, end, begin B, y with id 3, end.
    for (size_t i = 0; i < mMenuItems.size(); ++i) {
        const MenuItem& item = mMenuItems[i];
        using Flags = igraphics::IPopupMenu::Item::Flags;
        const bool enabled = !(item.flags & Flags::kDisabled);
        if (item.flags & Flags::kTitle) {
            // Submenus do not nest: a new heading closes the one before it.
            if (inSubmenu) add(menu_item::kEndSubmenu, nullptr);
            inSubmenu = false;
            if (submenus) {
                const clap_context_menu_submenu submenu{item.text.c_str(), enabled};
                add(menu_item::kBeginSubmenu, &submenu);
                inSubmenu = true;
            } else if (supports(menu_item::kTitle)) {
                const clap_context_menu_item_title title{item.text.c_str(), enabled};
                add(menu_item::kTitle, &title);
            }
        } else if (item.flags & Flags::kSeparator) {
            // A separator stays inside the open submenu, and is left out where the host has none.
            // The ids of later items do not shift.
            if (supports(menu_item::kSeparator)) add(menu_item::kSeparator, nullptr);
        } else if ((item.flags & Flags::kChecked) && supports(menu_item::kCheckEntry)) {
            // Where check entries are not supported the item falls through to a plain entry,
            // losing its mark but keeping its id.
            const clap_context_menu_check_entry entry{item.text.c_str(), enabled, true, static_cast<clap_id>(i)};
            add(menu_item::kCheckEntry, &entry);
        } else {
            const clap_context_menu_entry entry{item.text.c_str(), enabled, static_cast<clap_id>(i)};
            add(menu_item::kEntry, &entry);
        }
    }
    // The last heading has no successor to close its submenu.
    if (inSubmenu) add(menu_item::kEndSubmenu, nullptr);
    return ok;
}

bool ClapGui::Perform(const clap_context_menu_target* target, clap_id action) {
    // The id is unsigned, so the upper bound is the whole range check.
    if (!IsMenuTarget(target) || action >= mMenuItems.size()) return false;
    // The core gets the position the item had in the menu passed to ShowContextMenu.
    mCore.OnHostMenuItem(static_cast<int>(action));
    return true;
}

}  // namespace iplug
