// The editor as a CLAP host embeds it: the bundle's gui extension in our CLAP host, with a
// window of ours as the parent (X11 under a private Xvfb on Linux, Win32 under wine), the
// host's timers and descriptors as the editor's clock on Linux, and our items in the host's
// context menu.
#if defined(_WIN32)
#include "framework/win32.h"
#else
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/clap_host.h"

#if !defined(_WIN32)
// X11 last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include "tests/plugin/x_server.h"
#endif

namespace orvel::test {
namespace {

using namespace clap;
using Clock = std::chrono::steady_clock;

constexpr const char* kId = "example.brennwald-audio.orvel-comp";
constexpr clap_id kThreshold = 1;  // its knob's centre at (36, 220) in design units
constexpr double kDesignToWindow = 560.0 / 440.0;
int Px(double design) { return static_cast<int>(std::lround(design * kDesignToWindow)); }

#if defined(_WIN32)
constexpr const char* kOurApi = window_api::kWin32;
constexpr const char* kOtherApi = window_api::kX11;
#else
constexpr const char* kOurApi = window_api::kX11;
constexpr const char* kOtherApi = window_api::kWin32;
// Kept mapped for the whole run, as the other CLAP suites do (LeakSanitizer).
[[maybe_unused]] const bool kPinned = dlopen(ORVEL_CLAP_BUNDLE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) != nullptr;
#endif

host::ClapModule& Bundle() {
    static host::ClapModule module(ORVEL_CLAP_BUNDLE);
    return module;
}

// ---- The host's window, per platform ---------------------------------------------------------

#if defined(_WIN32)
class HostWindow {
public:
    HostWindow() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OrvelClapTestHost";
        RegisterClassExW(&wc);
        mWindow = CreateWindowExW(0, L"OrvelClapTestHost", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 1000, nullptr,
                                  nullptr, wc.hInstance, nullptr);
        if (!mWindow) mError = "no window system (DISPLAY unset under wine?): " + std::to_string(GetLastError());
    }
    ~HostWindow() {
        if (mWindow) DestroyWindow(mWindow);
    }
    const std::string& Error() const { return mError; }
    clap_window Handle() const {
        clap_window w{kOurApi, {}};
        w.win32 = mWindow;
        return w;
    }
    static clap_window Unknown() {
        clap_window w{kOurApi, {}};
        w.win32 = reinterpret_cast<HWND>(0x7ABCDE);
        return w;
    }
    static bool CanClick() { return true; }
    HWND Child() const { return GetWindow(mWindow, GW_CHILD); }
    bool HasChild() const { return Child() != nullptr; }
    bool ChildVisible() const { return IsWindowVisible(Child()); }
    std::pair<int, int> ChildSize() const {
        RECT r{};
        GetClientRect(Child(), &r);
        return {r.right - r.left, r.bottom - r.top};
    }
    void RightClick(int x, int y) const {
        PostMessageW(Child(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
        PostMessageW(Child(), WM_RBUTTONUP, 0, MAKELPARAM(x, y));
    }
    // This thread's messages, as a host's UI thread dispatches them.
    void Pump(host::ClapPlugin&, Clock::duration time) const {
        const auto end = Clock::now() + time;
        do {
            MSG msg;
            while (Clock::now() < end && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (Clock::now() < end);
    }

    // Pumps until a popup menu of the editor's own stands open, then closes it; false when
    // none came. The menu runs a modal loop of its own: a thread timer looks from inside it.
    bool OwnMenuOpened(host::ClapPlugin& plugin) const {
        gMenuSeen = false;
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
            const HWND menu = FindWindowW(L"#32768", nullptr);
            if (!menu || !IsWindowVisible(menu)) return;
            gMenuSeen = true;
            PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        });
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (!gMenuSeen && Clock::now() < end) Pump(plugin, std::chrono::milliseconds(20));
        Pump(plugin, std::chrono::milliseconds(100));
        KillTimer(nullptr, timer);
        return gMenuSeen;
    }

private:
    static inline bool gMenuSeen = false;
    HWND mWindow = nullptr;
    std::string mError;
};

void SetConfigFolder(const std::filesystem::path& folder) { _wputenv_s(L"APPDATA", folder.wstring().c_str()); }
#else
XServer& Server() {
    static XServer server;  // started by the first test that needs it
    return server;
}

class HostWindow {
public:
    HostWindow() {
        if (!Server().Running()) {
            mError = "no X server: " + Server().Error();
            return;
        }
        mDisplay = XOpenDisplay(Server().Name().c_str());
        if (!mDisplay) {
            mError = "cannot connect to " + Server().Name();
            return;
        }
        mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 1200, 1000, 0, 0, 0);
        XMapWindow(mDisplay, mWindow);
        XSync(mDisplay, False);
    }
    ~HostWindow() {
        if (mDisplay) XCloseDisplay(mDisplay);
    }
    const std::string& Error() const { return mError; }
    clap_window Handle() const {
        clap_window w{kOurApi, {}};
        w.x11 = mWindow;
        return w;
    }
    static clap_window Unknown() {
        clap_window w{kOurApi, {}};
        w.x11 = 0x7ABCDE;
        return w;
    }
    Window Child() const {
        XSync(mDisplay, False);
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        XQueryTree(mDisplay, mWindow, &root, &parent, &kids, &n);
        const Window child = n > 0 ? kids[0] : 0;
        if (kids) XFree(kids);
        return child;
    }
    bool HasChild() const { return Child() != 0; }
    bool ChildVisible() const {
        XWindowAttributes a{};
        return XGetWindowAttributes(mDisplay, Child(), &a) && a.map_state == IsViewable;
    }
    std::pair<int, int> ChildSize() const {
        XWindowAttributes a{};
        XGetWindowAttributes(mDisplay, Child(), &a);
        return {a.width, a.height};
    }
    static bool CanClick() { return Run({"xdotool", "version", nullptr}); }
    void RightClick(int x, int y) const {
        // The host window sits at the screen's origin.
        const std::string sx = std::to_string(x), sy = std::to_string(y);
        Run({"xdotool", "mousemove", "--sync", sx.c_str(), sy.c_str(), "click", "3", nullptr});
    }
    // The host's loop in real time: X events reach the editor when the server gets to them.
    void Pump(host::ClapPlugin& plugin, Clock::duration time) const {
        const auto end = Clock::now() + time;
        do {
            plugin.runFor(17);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (Clock::now() < end);
    }

    // Pumps until a popup menu of the editor's own (an override-redirect window on the root)
    // stands open; false when none came. It closes with the editor.
    bool OwnMenuOpened(host::ClapPlugin& plugin) const {
        const auto open = [&] {
            Window root, parent, *kids = nullptr;
            unsigned n = 0;
            XQueryTree(mDisplay, DefaultRootWindow(mDisplay), &root, &parent, &kids, &n);
            bool found = false;
            for (unsigned i = 0; i < n && !found; ++i) {
                XWindowAttributes a{};
                found = XGetWindowAttributes(mDisplay, kids[i], &a) && a.override_redirect && a.map_state == IsViewable;
            }
            if (kids) XFree(kids);
            return found;
        };
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (!open() && Clock::now() < end) Pump(plugin, std::chrono::milliseconds(20));
        return open();
    }

private:
    static bool Run(std::vector<const char*> argv) {
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned =
            posix_spawnp(&pid, argv[0], &quiet, nullptr, const_cast<char* const*>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) return false;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    Display* mDisplay = nullptr;
    Window mWindow = 0;
    std::string mError;
};

void SetConfigFolder(const std::filesystem::path& folder) { setenv("XDG_CONFIG_HOME", folder.c_str(), 1); }

int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}
#endif

// ---- Fixture ---------------------------------------------------------------------------------

class ClapEditor : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<HostWindow>();
        if (!window->Error().empty()) GTEST_SKIP() << window->Error();
        // The user's zoom is read from and written to a folder of the test's own.
        configHome =
            std::filesystem::temp_directory_path() /
            ("orvel-clap-config-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(configHome);
        SetConfigFolder(configHome);
        plugin = std::make_unique<host::ClapPlugin>(Bundle(), kId, host::ClapHostOffers::All());
        gui = plugin->gui();
        ASSERT_NE(gui, nullptr);
    }
    void TearDown() override {
        plugin.reset();
        window.reset();
        std::filesystem::remove_all(configHome);
    }

    std::pair<uint32_t, uint32_t> Size() const {
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(gui->get_size(plugin->plugin(), &w, &h));
        return {w, h};
    }
    // Created, embedded and shown, as a host opens the editor.
    void Open() {
        const clap_plugin* p = plugin->plugin();
        ASSERT_TRUE(gui->create(p, kOurApi, false));
        const clap_window parent = window->Handle();
        ASSERT_TRUE(gui->set_parent(p, &parent));
        ASSERT_TRUE(gui->show(p));
        window->Pump(*plugin, std::chrono::milliseconds(100));
    }
    // Until `done` holds, or a generous time on a busy machine.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (!done() && Clock::now() < end) window->Pump(*plugin, std::chrono::milliseconds(20));
        return done();
    }

    std::unique_ptr<HostWindow> window;
    std::filesystem::path configHome;
    std::unique_ptr<host::ClapPlugin> plugin;
    const clap_plugin_gui* gui = nullptr;
};

// A size of the editor's 560 : 588, to a pixel.
bool InProportion(uint32_t w, uint32_t h) { return std::abs(double(h) - w * 588.0 / 560.0) <= 1.0; }

TEST_F(ClapEditor, CreatedScaledResizedShownAndDestroyed) {
    const clap_plugin* p = plugin->plugin();
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(p, &api, &floating));
    EXPECT_STREQ(api, kOurApi);
    EXPECT_FALSE(floating);
    EXPECT_TRUE(gui->is_api_supported(p, kOurApi, false));
    EXPECT_FALSE(gui->is_api_supported(p, kOurApi, true)) << "floating windows are refused";
    EXPECT_FALSE(gui->is_api_supported(p, kOtherApi, false));
    EXPECT_FALSE(gui->create(p, kOurApi, true));
    EXPECT_FALSE(gui->create(p, kOtherApi, false));

    ASSERT_TRUE(gui->create(p, kOurApi, false));
    EXPECT_FALSE(gui->create(p, kOurApi, false)) << "one editor per instance";
    EXPECT_EQ(Size(), std::make_pair(560u, 588u));
    // The host's factor: 1 to 4 are taken, anything else leaves the size alone.
    EXPECT_TRUE(gui->set_scale(p, 1.5));
    EXPECT_EQ(Size(), std::make_pair(840u, 882u));
    EXPECT_TRUE(gui->set_scale(p, 2));
    EXPECT_EQ(Size(), std::make_pair(1120u, 1176u));
    for (double bad : {0.0, 0.5, 4.5, -1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(gui->set_scale(p, bad)) << bad;
    EXPECT_EQ(Size(), std::make_pair(1120u, 1176u));

    EXPECT_TRUE(gui->can_resize(p));
    clap_gui_resize_hints hints{};
    ASSERT_TRUE(gui->get_resize_hints(p, &hints));
    EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically && hints.preserve_aspect_ratio);
    EXPECT_EQ(hints.aspect_ratio_width, 560u);
    EXPECT_EQ(hints.aspect_ratio_height, 588u);

    // Embedded, hidden until shown, at the size the host was told.
    const clap_window other{kOtherApi, {}};
    EXPECT_FALSE(gui->set_parent(p, &other));
    const clap_window unknown = HostWindow::Unknown();
    EXPECT_FALSE(gui->set_parent(p, &unknown));
    const clap_window parent = window->Handle();
    ASSERT_TRUE(gui->set_parent(p, &parent));
    ASSERT_TRUE(window->HasChild());
    EXPECT_EQ(window->ChildSize(), std::make_pair(1120, 1176));
    EXPECT_FALSE(window->ChildVisible());
    EXPECT_TRUE(gui->show(p));
    window->Pump(*plugin, std::chrono::milliseconds(50));
    EXPECT_TRUE(window->ChildVisible());
    EXPECT_TRUE(gui->hide(p));
    window->Pump(*plugin, std::chrono::milliseconds(50));
    EXPECT_FALSE(window->ChildVisible());
    EXPECT_TRUE(gui->show(p));
    EXPECT_TRUE(window->ChildVisible());

    // A user's drag: every proposal becomes a size of our proportion inside it (within the
    // range this host factor allows), which set_size then takes, window and all.
    struct Proposal {
        uint32_t w, h;
        bool fits;  // large enough for the smallest size at this factor (840 x 882)
    };
    for (const Proposal& proposal : {Proposal{2000, 2000, true}, Proposal{1500, 3000, true}, Proposal{3000, 1200, true},
                                     Proposal{1121, 1176, true}, Proposal{100, 100, false}}) {
        uint32_t w = proposal.w, h = proposal.h;
        ASSERT_TRUE(gui->adjust_size(p, &w, &h));
        EXPECT_TRUE(InProportion(w, h)) << w << " x " << h;
        if (proposal.fits) {
            EXPECT_LE(w, proposal.w);
            EXPECT_LE(h, proposal.h);
        } else {
            EXPECT_EQ(std::make_pair(w, h), std::make_pair(840u, 882u)) << "no smaller than 75 % of the factor";
        }
        ASSERT_TRUE(gui->set_size(p, w, h)) << w << " x " << h;
        EXPECT_EQ(Size(), std::make_pair(w, h));
        EXPECT_EQ(window->ChildSize(), std::make_pair(int(w), int(h)));
    }
    // A host that skips adjust_size: drawn at the largest size that fits, centred, never clipped.
    EXPECT_TRUE(gui->set_size(p, 1200, 600)) << "out of proportion";
    EXPECT_EQ(Size(), std::make_pair(1200u, 600u));
    EXPECT_FALSE(gui->set_size(p, 0, 0));
    EXPECT_TRUE(plugin->guiCalls.resizes.empty()) << "the host's own sizes are not asked back";

    window->Pump(*plugin, std::chrono::milliseconds(100));
    gui->destroy(p);
    EXPECT_FALSE(window->HasChild());
    EXPECT_FALSE(gui->get_size(p, nullptr, nullptr));
    uint32_t w = 0, h = 0;
    EXPECT_FALSE(gui->get_size(p, &w, &h)) << "no size without an editor";
    // Created again after it went.
    ASSERT_TRUE(gui->create(p, kOurApi, false));
    EXPECT_EQ(Size(), std::make_pair(560u, 588u)) << "a new editor starts at the user's zoom again";
    gui->destroy(p);
}

TEST_F(ClapEditor, OurItemsInTheHostsMenuAndPicksComeBack) {
    if (!HostWindow::CanClick()) GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    Open();
    const clap_plugin* p = plugin->plugin();
    // Threshold away from its default, through the host.
    host::ClapEvents events;
    events.paramValue(0, kThreshold, -30);
    plugin->params().flush(p, events.input(), events.output());
    ASSERT_DOUBLE_EQ(plugin->value(kThreshold), -30);

    window->RightClick(Px(36), Px(220));
    ASSERT_TRUE(PumpUntil([&] { return !plugin->popups.empty(); })) << "the host's menu was asked for";
    const host::ClapPlugin::Popup popup = plugin->popups.back();
    ASSERT_TRUE(popup.target);
    EXPECT_EQ(popup.target->kind, menu_target::kParam);
    EXPECT_EQ(popup.target->id, kThreshold);
    EXPECT_EQ(popup.x, Px(36));
    EXPECT_EQ(popup.y, Px(220));

    // What the host's menu shows of ours: the Zoom heading opens a submenu where the host has
    // them, else the zoom steps follow as entries; the current one checked where it can be.
    using Item = host::ClapPlugin::MenuItem;
    const auto names = [](const std::vector<Item>& items) {
        std::vector<std::string> out;
        for (const Item& i : items) {
            switch (i.kind) {
                case menu_item::kSeparator: out.push_back("-"); break;
                case menu_item::kBeginSubmenu: out.push_back(i.label + " {"); break;
                case menu_item::kEndSubmenu: out.push_back("}"); break;
                default: out.push_back((i.checked ? "*" : "") + i.label);
            }
        }
        return out;
    };
    const clap_context_menu_target target = *popup.target;
    const std::vector<Item> items = plugin->menuItems(&target);
    EXPECT_EQ(names(items), (std::vector<std::string>{"Type a value\u2026", "Reset to default", "-", "Zoom {", "75 %",
                                                      "*100 %", "125 %", "150 %", "200 %", "}"}));
    EXPECT_EQ(names(plugin->menuItems(&target, true)),
              (std::vector<std::string>{"Type a value\u2026", "Reset to default", "-", "75 %", "100 %", "125 %",
                                        "150 %", "200 %"}));
    // The host's own menus, for another parameter or the whole plug-in, get none of ours.
    const clap_context_menu_target another{menu_target::kParam, 2};
    bool ok = false;
    EXPECT_TRUE(plugin->menuItems(&another, false, &ok).empty());
    EXPECT_TRUE(ok);
    EXPECT_TRUE(plugin->menuItems(nullptr).empty());
    EXPECT_FALSE(plugin->performMenu(&another, 1));

    const auto action = [&](const std::string& label) {
        for (const Item& i : items)
            if (i.label == label) return i.action;
        return kInvalidId;
    };
    EXPECT_TRUE(plugin->performMenu(&target, action("Reset to default")));
    EXPECT_DOUBLE_EQ(plugin->value(kThreshold), -18);

    // A zoom pick asks the host for the new size; the host that agrees resizes without set_size.
    EXPECT_TRUE(plugin->performMenu(&target, action("150 %")));
    ASSERT_FALSE(plugin->guiCalls.resizes.empty());
    EXPECT_EQ(plugin->guiCalls.resizes.back(), std::make_pair(840u, 882u));
    EXPECT_EQ(Size(), std::make_pair(840u, 882u));
    EXPECT_EQ(window->ChildSize(), std::make_pair(840, 882));
    std::ifstream settings(configHome / "Orvel-comp" / "settings.ini");
    std::string line;
    std::getline(settings, line);
    EXPECT_EQ(line, "zoom=150") << "kept for the user";
    // One that refuses keeps the editor as it was.
    plugin->acceptResize = false;
    EXPECT_TRUE(plugin->performMenu(&target, action("200 %")));
    EXPECT_EQ(plugin->guiCalls.resizes.back(), std::make_pair(1120u, 1176u));
    EXPECT_EQ(Size(), std::make_pair(840u, 882u));

    // Away from any control: the menu is the whole plug-in's, with the zoom alone.
    window->RightClick(2, 2);
    ASSERT_TRUE(PumpUntil([&] { return plugin->popups.size() == 2; }));
    EXPECT_FALSE(plugin->popups.back().target && plugin->popups.back().target->kind != menu_target::kGlobal);
    EXPECT_EQ(names(plugin->menuItems(nullptr)).front(), "Zoom {");

    // Picks that arrive after the editor went are dropped.
    gui->destroy(p);
    EXPECT_FALSE(plugin->performMenu(&target, action("Reset to default")));
}

TEST_F(ClapEditor, AHostThatCannotPopUpGetsOurOwnMenu) {
    if (!HostWindow::CanClick()) GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    plugin->canPopup = false;
    Open();
    window->RightClick(Px(36), Px(220));
    EXPECT_TRUE(window->OwnMenuOpened(*plugin));
    EXPECT_TRUE(plugin->popups.empty());
    gui->destroy(plugin->plugin());
}

#if !defined(_WIN32)
// With the host's timers and descriptors the editor and the idle timer run on the host's
// loop: the instance starts no thread of its own, and leaves nothing registered.
TEST_F(ClapEditor, RunsOnTheHostsLoopWithNoThreadOfItsOwn) {
    plugin.reset();
    const int threads = ThreadCount();
    plugin = std::make_unique<host::ClapPlugin>(Bundle(), kId, host::ClapHostOffers::All());
    gui = plugin->gui();
    EXPECT_EQ(plugin->timerCount(), 1u) << "the idle timer";
    EXPECT_EQ(plugin->fdCount(), 0u);
    EXPECT_EQ(ThreadCount(), threads);

    Open();
    EXPECT_EQ(plugin->timerCount(), 2u) << "the idle timer and the editor's redraw";
    EXPECT_EQ(plugin->fdCount(), 1u) << "the X connection";
    EXPECT_TRUE(window->ChildVisible());
    EXPECT_EQ(ThreadCount(), threads);

    gui->destroy(plugin->plugin());
    EXPECT_EQ(plugin->timerCount(), 1u);
    EXPECT_EQ(plugin->fdCount(), 0u);
    EXPECT_EQ(ThreadCount(), threads);
    plugin->destroy();
    EXPECT_EQ(plugin->timerCount(), 0u) << "the idle timer went with the instance";

    // A host without timers: the idle timer has its own thread, and no editor is made on
    // Linux, where nothing else would drive it. The API is still said to be supported: hosts
    // ask that of a bare host of their own while scanning and keep the answer for the real one.
    plugin = std::make_unique<host::ClapPlugin>(Bundle(), kId, host::ClapHostOffers{true, false, false, true});
    EXPECT_EQ(ThreadCount(), threads + 1);
    EXPECT_TRUE(plugin->gui()->is_api_supported(plugin->plugin(), kOurApi, false));
    EXPECT_FALSE(plugin->gui()->create(plugin->plugin(), kOurApi, false));
    plugin.reset();
    EXPECT_EQ(ThreadCount(), threads);
}
#endif

}  // namespace
}  // namespace orvel::test
