// The editor in a real X server: created through the module's createView, embedded
// into a host window, driven by the host's run loop.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "bundle_fixture.h"
#include "host/host_application.h"
#include "host/plug_frame.h"
// X11 last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include "x_server.h"

namespace orvel {
namespace {

using namespace vst3;

// The host's frame around the view; it hands out the host's run loop.
class Frame final : public RefCounted<IPlugFrame> {
public:
    explicit Frame(host::RunLoop& loop) : mLoop(loop) {}
    tresult VST3_API queryInterface(const TUID iid, void** obj) override {
        if (tuidEqual(iid, Linux::IRunLoop::iid)) return mLoop.queryInterface(iid, obj);
        return RefCounted<IPlugFrame>::queryInterface(iid, obj);
    }
    tresult VST3_API resizeView(IPlugView*, ViewRect*) override { return kResultFalse; }

private:
    host::RunLoop& mLoop;
};

class EditorWindow : public testing::Test {
protected:
    void SetUp() override {
        test::XServer& server = Server();
        if (!server.Running()) GTEST_SKIP() << "no X server: " << server.Error();
        display = XOpenDisplay(server.Name().c_str());
        ASSERT_NE(display, nullptr) << "display " << server.Name() << ", server alive: " << server.Alive();
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 560, 588, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        // The user's zoom is read from and written to a folder of the test's own.
        configHome =
            std::filesystem::temp_directory_path() /
            ("orvel-editor-config-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(configHome);
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        app = host::HostApplication::create();
        plugin = std::make_unique<host::Plugin>(test::BundleModule(), kClassId, app);
        frame = IPtr<Frame>::adopt(new Frame(app->runLoop()));
    }
    void TearDown() override {
        plugin.reset();
        if (display) XCloseDisplay(display);
        std::filesystem::remove_all(configHome);
    }

    std::vector<Window> Children(Window w) {
        Window root, par, *kids = nullptr;
        unsigned n = 0;
        XQueryTree(display, w, &root, &par, &kids, &n);
        std::vector<Window> out(kids, kids + n);
        if (kids) XFree(kids);
        return out;
    }

    // A view from createView, framed and attached to the host window.
    IPtr<IPlugView> OpenView() {
        IPtr<IPlugView> view = IPtr<IPlugView>::adopt(plugin->controller()->createView("editor"));
        EXPECT_TRUE(view);
        if (!view) return view;
        view->setFrame(frame.get());
        EXPECT_EQ(
            view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), kPlatformTypeX11EmbedWindowID),
            kResultOk);
        return view;
    }

    // Whether a menu window (override-redirect, mapped) stands on the screen.
    bool MenuOpen() {
        for (Window w : Children(DefaultRootWindow(display))) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, w, &a) && a.override_redirect && a.map_state == IsViewable) return true;
        }
        return false;
    }

    // Started by the first test that needs it (not when tests are merely listed).
    static test::XServer& Server() {
        static test::XServer server;
        return server;
    }
    Display* display = nullptr;
    Window parent = 0;
    IPtr<host::HostApplication> app;
    std::unique_ptr<host::Plugin> plugin;
    IPtr<Frame> frame;
    std::filesystem::path configHome;
};

TEST_F(EditorWindow, EmbedsIntoTheHostWindowAndCleansUp) {
    IPtr<IPlugView> view = IPtr<IPlugView>::adopt(plugin->controller()->createView("editor"));
    ASSERT_TRUE(view);
    EXPECT_EQ(plugin->controller()->createView("something else"), nullptr);

    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultOk);  // asked before attached, as hosts do
    EXPECT_EQ(size.getWidth(), 560);
    EXPECT_EQ(size.getHeight(), 588);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);

    const size_t timersBefore = app->runLoop().timerCount();
    ASSERT_EQ(view->setFrame(frame.get()), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), kPlatformTypeX11EmbedWindowID),
              kResultOk);

    // A direct child with its XEmbed information, left for the host to map.
    XSync(display, False);
    const auto kids = Children(parent);
    ASSERT_EQ(kids.size(), 1u);
    const Window child = kids[0];
    const Atom xembed = XInternAtom(display, "_XEMBED_INFO", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, child, xembed, 0, 2, False, xembed, &type, &format, &count, &after, &data),
              Success);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(reinterpret_cast<long*>(data)[1] & 1, 1) << "asks to be mapped";
    XFree(data);
    XWindowAttributes attrs;
    XGetWindowAttributes(display, child, &attrs);
    EXPECT_EQ(attrs.map_state, IsUnmapped);
    EXPECT_EQ(attrs.width, 560);
    EXPECT_EQ(attrs.height, 588);

    EXPECT_GT(app->runLoop().timerCount(), timersBefore) << "redraw timer";
    EXPECT_EQ(app->runLoop().eventHandlerCount(), 1u) << "X connection handler";
    XMapWindow(display, child);
    XSync(display, False);
    app->runLoop().runFor(100);

    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    XSync(display, False);
    EXPECT_TRUE(Children(parent).empty());
    EXPECT_EQ(app->runLoop().timerCount(), timersBefore);
    EXPECT_EQ(app->runLoop().eventHandlerCount(), 0u);
}

TEST_F(EditorWindow, AnUnknownParentWindowIsRefused) {
    IPtr<IPlugView> view = IPtr<IPlugView>::adopt(plugin->controller()->createView("editor"));
    view->setFrame(frame.get());
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(0x7ABCDE)), kPlatformTypeX11EmbedWindowID),
              kResultFalse);
    EXPECT_EQ(app->runLoop().eventHandlerCount(), 0u);
    view->setFrame(nullptr);
    // The view is still usable with a real parent.
    IPtr<IPlugView> good = OpenView();
    ASSERT_TRUE(good);
    good->removed();
    good->setFrame(nullptr);
}

TEST_F(EditorWindow, OpensAgainAfterClosing) {
    for (int round = 0; round < 3; ++round) {
        IPtr<IPlugView> view = OpenView();
        ASSERT_TRUE(view);
        app->runLoop().runFor(20);
        view->removed();
        view->setFrame(nullptr);
    }
    XSync(display, False);
    EXPECT_TRUE(Children(parent).empty());
}

// Runs a program of the X tools against our server; false when it is missing or fails.
bool RunTool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(EditorWindow, ClicksDragsWheelAndPresetsReachTheHost) {
    if (!RunTool({"xdotool", "version"})) GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    IPtr<IPlugView> view = OpenView();
    ASSERT_TRUE(view);
    XMapWindow(display, Children(parent)[0]);
    XSync(display, False);
    auto& loop = app->runLoop();
    // Events reach the editor's connection when the X server gets to them: drive the run loop
    // in real time until `done` holds (or a generous time has passed on a busy machine).
    auto pumpUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 300 && !done(); ++i) {
            loop.runFor(17);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        loop.runFor(17);
    };
    auto settle = [&] {  // a short while, for what has no visible effect to wait for
        for (int i = 0; i < 15; ++i) {
            loop.runFor(17);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    settle();
    host::ComponentHandler& handler = plugin->componentHandler();
    handler.clear();
    auto plain = [&](ParamID id) { return plugin->normalizedToPlain(id, plugin->paramNormalized(id)); };
    const double scale = 560.0 / 440.0;
    auto px = [&](double design) { return std::to_string(static_cast<int>(std::lround(design * scale))); };

    // Press on the Threshold knob and drag it up 40 design units: -18 dB becomes -8 dB.
    ASSERT_TRUE(RunTool({"xdotool", "mousemove", "--sync", px(36), px(220), "mousedown", "1"}));
    pumpUntil([&] { return handler.count(host::HandlerCall::kBeginEdit) == 1; });
    for (int step = 1; step <= 4; ++step) {
        ASSERT_TRUE(RunTool({"xdotool", "mousemove", "--sync", px(36), px(220 - 10 * step)}));
        pumpUntil([&] { return std::fabs(plain(1) - (-18 + 2.5 * step)) < 0.06; });
    }
    ASSERT_TRUE(RunTool({"xdotool", "mouseup", "1"}));
    pumpUntil([&] { return handler.count(host::HandlerCall::kEndEdit) == 1; });
    auto calls = handler.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().kind, host::HandlerCall::kBeginEdit);
    EXPECT_EQ(calls.front().id, 1u);
    EXPECT_EQ(calls.back().kind, host::HandlerCall::kEndEdit);
    EXPECT_EQ(handler.count(host::HandlerCall::kBeginEdit), 1u) << "one gesture for the whole drag";
    EXPECT_NEAR(plain(1), -8, 0.051);

    // One wheel notch forward over the Output box: +0.5 dB as one gesture.
    handler.clear();
    ASSERT_TRUE(RunTool({"xdotool", "mousemove", "--sync", px(255), px(411), "click", "4"}));
    pumpUntil([&] { return handler.calls().size() >= 3; });
    calls = handler.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].id, 12u);
    EXPECT_NEAR(plain(12), 0.5, 1e-9);

    // Presets, then "Vocal" in the menu that opens at the pointer.
    handler.clear();
    ASSERT_TRUE(RunTool({"xdotool", "mousemove", "--sync", px(370), px(36), "click", "1"}));
    pumpUntil([&] { return MenuOpen(); });
    const int menuX = static_cast<int>(std::lround(370 * scale));
    const int menuY = static_cast<int>(std::lround(36 * scale));
    const int vocalRow = 2 + 6 * 20 + 9 + 20 + 10;  // six items, a separator, the "Opto" title
    const std::string screenshot = std::string(ORVEL_ARTIFACT_DIR) + "/editor-window.png";
    std::filesystem::create_directories(ORVEL_ARTIFACT_DIR);
    RunTool({"import", "-window", "root", "-crop", "760x620+0+0", screenshot});  // the menu open over the editor
    ASSERT_TRUE(RunTool({"xdotool", "mousemove", "--sync", std::to_string(menuX + 30), std::to_string(menuY + vocalRow),
                         "click", "1"}));
    pumpUntil([&] { return std::fabs(plain(1) + 22) < 1e-9; });
    EXPECT_GE(handler.count(host::HandlerCall::kBeginEdit), 2u);
    EXPECT_EQ(handler.count(host::HandlerCall::kBeginEdit), handler.count(host::HandlerCall::kEndEdit));
    EXPECT_EQ(plain(0), 0) << "Opto";
    EXPECT_NEAR(plain(1), -22, 1e-9);
    EXPECT_EQ(plain(2), 3) << "3:1";
    EXPECT_NEAR(plain(12), 0, 1e-9) << "the preset resets Output";

    view->removed();
    view->setFrame(nullptr);
}

// The window at the host's scale: sized and painted at it, resized when the host's factor
// changes while open, and the pointer mapped back onto the design.
TEST_F(EditorWindow, FollowsTheHostsScale) {
    XResizeWindow(display, parent, 1200, 1200);
    IPtr<IPlugView> view = IPtr<IPlugView>::adopt(plugin->controller()->createView("editor"));
    ASSERT_TRUE(view);
    auto scale = queryAs<IPlugViewContentScaleSupport>(view.get());
    ASSERT_TRUE(scale);
    ASSERT_EQ(scale->setContentScaleFactor(1.5f), kResultTrue);
    IPtr<host::PlugFrame> resizingFrame = host::PlugFrame::create(&app->runLoop());
    view->setFrame(resizingFrame.get());
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    const Window child = Children(parent).at(0);
    XMapWindow(display, child);
    XSync(display, False);
    app->runLoop().runFor(100);
    auto sizeOf = [&](Window w) {
        XWindowAttributes a;
        XGetWindowAttributes(display, w, &a);
        return std::pair(a.width, a.height);
    };
    EXPECT_EQ(sizeOf(child), std::pair(840, 882));
    // Painted to the last pixel: the panel's dark grey, not the window's black background.
    auto painted = [&](int x, int y) {
        XImage* image = XGetImage(display, child, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return false;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return (pixel & 0xFFFFFF) != 0;
    };
    EXPECT_TRUE(painted(839, 881));

    ASSERT_EQ(scale->setContentScaleFactor(2.0f), kResultTrue);
    const auto requests = resizingFrame->resizeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].getWidth(), 1120);
    EXPECT_EQ(requests[0].getHeight(), 1176);
    XSync(display, False);
    app->runLoop().runFor(100);
    EXPECT_EQ(sizeOf(child), std::pair(1120, 1176));
    EXPECT_TRUE(painted(1119, 1000));  // the bottom rows lie below the 1024-pixel screen

    if (RunTool({"xdotool", "version"})) {
        // One wheel notch over the Threshold knob lands on Threshold at twice the size.
        host::ComponentHandler& handler = plugin->componentHandler();
        handler.clear();
        const double toWindow = 2 * 560.0 / 440.0;
        ASSERT_TRUE(RunTool({"xdotool", "mousemove", "--sync", std::to_string(std::lround(36 * toWindow)),
                             std::to_string(std::lround(220 * toWindow)), "click", "4"}));
        for (int i = 0; i < 300 && handler.calls().size() < 3; ++i) {
            app->runLoop().runFor(17);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto calls = handler.calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[1].id, 1u);
    }

    // A host that keeps a size out of proportion (a drag to 1400 x 882 at 1.5): the editor
    // at 840 x 882, centred, the margins in its window colour, the pointer following.
    XResizeWindow(display, parent, 1400, 1200);
    ASSERT_EQ(scale->setContentScaleFactor(1.5f), kResultTrue);
    ViewRect wide{0, 0, 1400, 882};
    EXPECT_EQ(view->onSize(&wide), kResultOk);
    XSync(display, False);
    app->runLoop().runFor(100);
    EXPECT_EQ(sizeOf(child), std::pair(1400, 882));
    auto pixelAt = [&](int x, int y) {
        XImage* image = XGetImage(display, child, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0ul;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    };
    EXPECT_EQ(pixelAt(100, 441), 0x1D1D1Cul) << "the left margin";
    EXPECT_EQ(pixelAt(1200, 441), 0x1D1D1Cul) << "the right margin";
    EXPECT_EQ(pixelAt(700, 450), 0x262624ul) << "the editor's panel in the middle";
    auto finder = queryAs<IParameterFinder>(view.get());
    ASSERT_TRUE(finder);
    const double toWide = 1.5 * 560.0 / 440.0;
    ParamID found = 999;
    EXPECT_EQ(finder->findParameter(280 + int(std::lround(36 * toWide)), int(std::lround(220 * toWide)), found),
              kResultTrue);
    EXPECT_EQ(found, 1u) << "Threshold, where it is drawn";
    EXPECT_EQ(finder->findParameter(int(std::lround(36 * toWide)), int(std::lround(220 * toWide)), found), kResultFalse)
        << "the margin";
    view->removed();
    view->setFrame(nullptr);
}

// A right press on Threshold in a host with its own menus: the host's menu for parameter 1
// with our items in it; what the host runs of ours takes effect, the zoom is kept for the user.
TEST_F(EditorWindow, TheHostsContextMenuCarriesOurItems) {
    if (!RunTool({"xdotool", "version"})) GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    XResizeWindow(display, parent, 1200, 1000);
    host::ComponentHandler& handler = plugin->componentHandler();
    handler.offerContextMenus(true);
    IPtr<host::PlugFrame> resizingFrame = host::PlugFrame::create(&app->runLoop());
    IPtr<IPlugView> view = IPtr<IPlugView>::adopt(plugin->controller()->createView("editor"));
    ASSERT_TRUE(view);
    view->setFrame(resizingFrame.get());
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    XMapWindow(display, Children(parent).at(0));
    XSync(display, False);
    for (int i = 0; i < 10; ++i) app->runLoop().runFor(17);

    const double toWindow = 560.0 / 440.0;
    const int x = int(std::lround(36 * toWindow)), y = int(std::lround(220 * toWindow));
    auto finder = queryAs<IParameterFinder>(view.get());
    ASSERT_TRUE(finder);
    ParamID found = 999;
    EXPECT_EQ(finder->findParameter(x, y, found), kResultTrue);
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(finder->findParameter(2, 2, found), kResultFalse) << "the window's margin";

    const ParamID threshold = 1;
    plugin->setParamNormalized(threshold, plugin->plainToNormalized(threshold, -30));
    ASSERT_TRUE(RunTool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "3"}));
    for (int i = 0; i < 300 && handler.contextMenus().empty(); ++i) {
        app->runLoop().runFor(17);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto menus = handler.contextMenus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_FALSE(MenuOpen()) << "no menu of our own besides the host's";
    const auto menu = menus[0];
    EXPECT_EQ(menu->paramId(), 1);
    EXPECT_EQ(menu->names(),
              (std::vector<std::string>{"Show automation", "-", "Type a value\u2026", "Reset to default", "-", "Zoom {",
                                        "75 %", "*100 %", "125 %", "150 %", "200 %", "}"}));
    EXPECT_EQ(menu->popups(), (std::vector<std::pair<int, int>>{{x, y}}));

    handler.clear();
    EXPECT_EQ(menu->choose("Reset to default"), kResultOk);
    EXPECT_NEAR(plugin->normalizedToPlain(threshold, plugin->paramNormalized(threshold)), -18, 1e-9);
    EXPECT_EQ(handler.count(host::HandlerCall::kBeginEdit), 1u);
    EXPECT_EQ(handler.count(host::HandlerCall::kEndEdit), 1u);

    // A zoom down shrinks the window, and its size hints say so: hosts that size their own
    // window by the embedded one's hints keep a larger one otherwise.
    const Window child = Children(parent).at(0);
    auto windowSize = [&] {
        XSync(display, False);
        XWindowAttributes a{};
        XGetWindowAttributes(display, child, &a);
        XSizeHints hints{};
        long supplied = 0;
        XGetWMNormalHints(display, child, &hints, &supplied);
        EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
        EXPECT_EQ(hints.min_width, a.width);
        EXPECT_EQ(hints.max_width, a.width);
        EXPECT_EQ(hints.min_height, a.height);
        EXPECT_EQ(hints.max_height, a.height);
        return std::make_pair(a.width, a.height);
    };
    EXPECT_EQ(windowSize(), std::make_pair(560, 588));
    EXPECT_EQ(menu->choose("200 %"), kResultOk);
    EXPECT_EQ(windowSize(), std::make_pair(1120, 1176));
    EXPECT_EQ(menu->choose("100 %"), kResultOk);
    EXPECT_EQ(windowSize(), std::make_pair(560, 588));
    EXPECT_EQ(resizingFrame->resizeRequests().back().getWidth(), 560);

    EXPECT_EQ(menu->choose("150 %"), kResultOk);
    const auto requests = resizingFrame->resizeRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().getWidth(), 840);
    EXPECT_EQ(requests.back().getHeight(), 882);
    std::ifstream settings(configHome / "Orvel-comp" / "settings.ini");
    std::string line;
    std::getline(settings, line);
    EXPECT_EQ(line, "zoom=150");
    view->removed();
    view->setFrame(nullptr);

    // Kept for the user: the next editor opens at 150 %.
    IPtr<IPlugView> next = IPtr<IPlugView>::adopt(plugin->controller()->createView("editor"));
    ViewRect size{};
    ASSERT_EQ(next->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 840);
    // Picks that arrive after the editor closed are dropped.
    EXPECT_EQ(menu->choose("Reset to default"), kResultOk);
}

// Ctrl and a press on Threshold, "-30", Enter: the keyboard is the editor's only while the
// field is open, and the host hears one gesture.
TEST_F(EditorWindow, TypedValueTakesTheKeyboardWhileOpen) {
    if (!RunTool({"xdotool", "version"})) GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    IPtr<IPlugView> view = OpenView();
    ASSERT_TRUE(view);
    const Window child = Children(parent).at(0);
    XMapWindow(display, child);
    XSetInputFocus(display, parent, RevertToParent, CurrentTime);
    XSync(display, False);
    auto& loop = app->runLoop();
    auto pumpUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 300 && !done(); ++i) {
            loop.runFor(17);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    auto focus = [&] {
        Window w = 0;
        int revert = 0;
        XGetInputFocus(display, &w, &revert);
        return w;
    };
    for (int i = 0; i < 10; ++i) loop.runFor(17);  // a few frames: the hit list is there
    host::ComponentHandler& handler = plugin->componentHandler();
    handler.clear();
    const double toWindow = 560.0 / 440.0;
    const std::string x = std::to_string(std::lround(36 * toWindow)), y = std::to_string(std::lround(220 * toWindow));
    ASSERT_TRUE(RunTool({"xdotool", "mousemove", "--sync", x, y, "keydown", "ctrl", "click", "1", "keyup", "ctrl"}));
    pumpUntil([&] { return focus() == child; });
    EXPECT_EQ(focus(), child) << "the field has the keyboard";
    ASSERT_TRUE(RunTool({"xdotool", "key", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
                         "BackSpace", "BackSpace", "BackSpace", "BackSpace"}));
    ASSERT_TRUE(RunTool({"xdotool", "type", "--", "-30"}));
    ASSERT_TRUE(RunTool({"xdotool", "key", "Return"}));
    pumpUntil([&] { return handler.count(host::HandlerCall::kEndEdit) == 1; });
    EXPECT_NEAR(plugin->normalizedToPlain(1, plugin->paramNormalized(1)), -30, 1e-9);
    EXPECT_EQ(handler.count(host::HandlerCall::kBeginEdit), 1u);
    EXPECT_EQ(handler.count(host::HandlerCall::kPerformEdit), 1u);
    EXPECT_EQ(focus(), parent) << "handed back";
    view->removed();
    view->setFrame(nullptr);
}

}  // namespace
}  // namespace orvel
