// The LV2 editor in a private X server, as a host that embeds X11 UIs loads it: the UI
// descriptor from the bundle's object, the instance through instance-access, the host's
// idle calls as its only clock, edits arriving as port writes between touches.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/lv2/lv2_host.h"

// Last: Xlib's macros (None, Bool) would clash with the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include "tests/plugin/x_server.h"

namespace orvel::test {
namespace {

// Loads the editor through its C entry point and plays the host around it. The fixture opens a
// parent window, the bundle's object and a plug-in instance; Open then builds the feature list and
// instantiates the UI, whose callbacks land in HostSide for the tests to check. The editor is
// given time only through IdleUntil, so a test must idle before it expects a reaction. Tests that
// open a UI clean it up before TearDown drops the instance and library. Mouse input and the
// screenshot come from shell tools, whose arguments are wrapped in single quotes and so must not
// contain one.
bool RunTool(const std::vector<std::string>& args) {
    std::string command;
    for (const auto& a : args) command += "'" + a + "' ";
    return std::system((command + ">/dev/null 2>&1").c_str()) == 0;
}

// What the host hears from the UI.
struct HostSide {
    struct Write {
        uint32_t port;
        float value;
    };
    std::vector<Write> writes;
    std::vector<std::pair<uint32_t, bool>> touches;
    int width = 0, height = 0;

    // Format 0 is LV2's plain float port value; writes in another format or size are dropped, not
    // recorded. The controller is the HostSide that Open passes to instantiate.
    static void WriteFn(LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
        if (format == 0 && size == sizeof(float))
            static_cast<HostSide*>(c)->writes.push_back({port, *static_cast<const float*>(buffer)});
    }
    // The handle is the HostSide stored in the feature struct by Open. Grab and release go into
    // one list, so their order can be checked.
    static void Touch(LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
        static_cast<HostSide*>(h)->touches.push_back({port, grabbed});
    }
    static int Resize(LV2UI_Feature_Handle h, int w, int height) {
        static_cast<HostSide*>(h)->width = w;
        static_cast<HostSide*>(h)->height = height;
        return 0;
    }
};

class Lv2Editor : public testing::Test {
protected:
    void SetUp() override {
        if (!Server().Running()) GTEST_SKIP() << "no X server: " << Server().Error();
        display = XOpenDisplay(Server().Name().c_str());
        ASSERT_NE(display, nullptr);
        // Placed at the root window's origin, so the screen coordinates given to xdotool are also
        // editor coordinates.
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 560, 588, 0, 0, 0);
        XMapWindow(display, parent);
        // Makes sure the server has processed the window's creation before its id is handed to the
        // editor, which may talk to the server over another connection.
        XSync(display, False);
        library = dlopen(ORVEL_LV2_BUNDLE "/OrvelComp.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        // A null at index 1 ends the enumeration: the object offers exactly one UI.
        EXPECT_EQ(entry(1), nullptr);
        instance = std::make_unique<Lv2Instance>(48000);
    }
    // Runs after a skipped or failed SetUp too, hence the null checks. The instance goes before
    // the library is closed.
    void TearDown() override {
        instance.reset();
        if (library) dlclose(library);
        if (display) XCloseDisplay(display);
    }

    // The UI with the features a full host offers; `leaveOut` names one to withhold.
    // `hostScale` is the desktop's scale the host passes as ui:scaleFactor; `uri` the plug-in
    // the host says the UI is for (null: the instance's).
    LV2UI_Handle Open(const std::string& leaveOut = "", float hostScale = 1, const char* uri = nullptr) {
        UridMap& u = World::Get().urids();
        scale = hostScale;
        options[0] = {LV2_OPTIONS_INSTANCE,
                      0,
                      u(LV2_UI__scaleFactor),
                      sizeof(float),
                      u("http://lv2plug.in/ns/ext/atom#Float"),
                      &scale};
        options[1] = {};
        resize = {&host, &HostSide::Resize};
        touch = {&host, &HostSide::Touch};
        const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))};
        const LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(instance->instance())};
        const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
        const LV2_Feature touchFeature{LV2_UI__touch, &touch};
        const LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
        std::vector<const LV2_Feature*> features;
        for (const LV2_Feature* f :
             {&parentFeature, &instanceFeature, &resizeFeature, &touchFeature, &optionsFeature, u.feature()})
            if (leaveOut != f->URI) features.push_back(f);
        features.push_back(nullptr);
        widget = nullptr;
        return descriptor->instantiate(descriptor, uri ? uri : instance->plugin().uri, ORVEL_LV2_BUNDLE,
                                       &HostSide::WriteFn, &host, &widget, features.data());
    }

    // The host's idle calls at its own pace, until `done` holds or a generous time has passed.
    void IdleUntil(LV2UI_Handle ui, const std::function<bool()>& done) {
        const auto* idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle, nullptr);
        // At most 300 rounds of 10 ms, so about three seconds. Running out of time is not reported
        // here: callers have to assert the condition themselves afterwards.
        for (int i = 0; i < 300 && !done(); ++i) {
            EXPECT_EQ(idle->idle(ui), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // One more call after the condition holds, so the editor can finish work that the last
        // event left pending.
        idle->idle(ui);
    }
    // A short while, for what has no visible effect to wait for.
    void Settle(LV2UI_Handle ui) {
        int calls = 0;
        // The condition turns true on its 21st check, after 20 idle calls and roughly 200 ms.
        IdleUntil(ui, [&] { return ++calls > 20; });
    }

    std::vector<Window> Children(Window w) {
        Window root, par, *kids = nullptr;
        unsigned n = 0;
        XQueryTree(display, w, &root, &par, &kids, &n);
        // With no children the list is null and n is 0, which gives an empty vector. Otherwise
        // Xlib owns the list until XFree.
        std::vector<Window> out(kids, kids + n);
        if (kids) XFree(kids);
        return out;
    }

    static XServer& Server() {
        // Created on first use and shared by all tests in the process, so the server starts only
        // once.
        static XServer server;
        return server;
    }

    Display* display = nullptr;
    Window parent = 0;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    std::unique_ptr<Lv2Instance> instance;
    HostSide host;
    LV2UI_Resize resize{};
    LV2UI_Touch touch{};
    float scale = 1;
    LV2_Options_Option options[2]{};
    LV2UI_Widget widget = nullptr;
};

// One UI serves every plug-in; the Pro class's is the taller extended form.
TEST_F(Lv2Editor, EmbedsReportsItsSizeAndGoesAway) {
    for (const lv2::Plugin& plugin : lv2::kPlugins) {
        SCOPED_TRACE(plugin.uri);
        instance = std::make_unique<Lv2Instance>(48000, true, plugin);
        LV2UI_Handle ui = Open();
        ASSERT_NE(ui, nullptr);
        EXPECT_EQ(host.width, 560);
        EXPECT_EQ(host.height, plugin.edition == Edition::kPro ? 866 : 588);
        const std::vector<Window> children = Children(parent);
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(widget), children[0]) << "the widget is the editor's own window";
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, children[0], &attributes);
        EXPECT_EQ(attributes.map_state, IsViewable) << "LV2 hosts leave mapping to the UI";
        Settle(ui);
        descriptor->cleanup(ui);
        XSync(display, False);
        EXPECT_TRUE(Children(parent).empty());
    }
}

// The host's scale reaches the view, and ui:resize tells the host the size drawn.
TEST_F(Lv2Editor, TheHostsScaleFactorSizesTheEditor) {
    const struct {
        float scale;
        int width, height;
    } cases[] = {{1.5f, 840, 882}, {2.0f, 1120, 1176}};
    // The expected sizes are 560x588 times the scale: 1.5 gives 840x882. Each round cleans up its
    // editor, or the next would find two children.
    for (const auto& c : cases) {
        LV2UI_Handle ui = Open("", c.scale);
        ASSERT_NE(ui, nullptr) << c.scale;
        EXPECT_EQ(host.width, c.width) << c.scale;
        EXPECT_EQ(host.height, c.height) << c.scale;
        XWindowAttributes attributes{};
        const std::vector<Window> children = Children(parent);
        ASSERT_EQ(children.size(), 1u);
        XGetWindowAttributes(display, children[0], &attributes);
        EXPECT_EQ(attributes.width, c.width) << c.scale;
        EXPECT_EQ(attributes.height, c.height) << c.scale;
        descriptor->cleanup(ui);
        XSync(display, False);
    }
}

// Hosts that send no factor: the desktop's scale decides, GTK's window scale before the X
// server's font resolution; a host's factor, where it comes, wins over both. Under GTK's
// scale the host is told sizes in its own units, which it multiplies.
TEST_F(Lv2Editor, WithoutTheHostsFactorTheDesktopsScaleSizesTheEditor) {
    const Window root = DefaultRootWindow(display);
    const struct {
        const char* resources;  // the X server's resource string
        const char* gdkScale;   // null: not set
        bool hostSendsFactor;   // ui:scaleFactor 1
        int width, height;
    } cases[] = {
        {"Xft.antialias:\t1\nXft.dpi:\t144\n", nullptr, false, 840, 882},
        {"Xft.dpi:\t192\n", nullptr, false, 1120, 1176},
        {"Xft.dpi:\t96\n", "2", false, 560, 588},  // GTK's units: two pixels each
        {"Xft.dpi:\t144\n", nullptr, true, 560, 588},
        {"", nullptr, false, 560, 588},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.resources << " GDK_SCALE " << (c.gdkScale ? c.gdkScale : "unset"));
        XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(c.resources),
                        static_cast<int>(std::strlen(c.resources)));
        XSync(display, False);
        if (c.gdkScale)
            setenv("GDK_SCALE", c.gdkScale, 1);
        else
            unsetenv("GDK_SCALE");
        LV2UI_Handle ui = Open(c.hostSendsFactor ? "" : LV2_OPTIONS__options);
        ASSERT_NE(ui, nullptr);
        EXPECT_EQ(host.width, c.width);
        EXPECT_EQ(host.height, c.height);
        // The window itself in pixels, at the desktop's scale.
        const int unit = c.gdkScale ? std::atoi(c.gdkScale) : 1;
        const std::vector<Window> children = Children(parent);
        ASSERT_EQ(children.size(), 1u);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, children[0], &attributes);
        EXPECT_EQ(attributes.width, c.width * unit);
        EXPECT_EQ(attributes.height, c.height * unit);
        descriptor->cleanup(ui);
        XSync(display, False);
    }
    unsetenv("GDK_SCALE");
    XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
    XSync(display, False);
}

TEST_F(Lv2Editor, RefusedWithoutParentOrInstance) {
    for (const char* missing : {LV2_UI__parent, LV2_INSTANCE_ACCESS_URI}) {
        EXPECT_EQ(Open(missing), nullptr) << missing;
        EXPECT_TRUE(Children(parent).empty()) << missing;
    }
    // The host names the mono plug-in for a stereo instance.
    EXPECT_EQ(Open("", 1, lv2::kMono.uri), nullptr);
    EXPECT_TRUE(Children(parent).empty());
}

// A drag on Threshold reaches the host as one touched gesture of port writes; a value the
// host sends first is where the drag starts from.
TEST_F(Lv2Editor, EditsBecomePortWritesBetweenTouches) {
    if (!RunTool({"xdotool", "version"})) GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    LV2UI_Handle ui = Open();
    ASSERT_NE(ui, nullptr);
    const float hostValue = -30;
    // Sent and settled before the press, because the drag is measured from the value the editor
    // holds at that moment.
    descriptor->port_event(ui, kThreshold, sizeof(float), 0, &hostValue);
    Settle(ui);

    // Converts design units to pixels for a panel 440 units wide drawn at 560: 36 becomes 46 and
    // 220 becomes 280.
    const double scale = 560.0 / 440.0;
    auto px = [&](double design) { return std::to_string(static_cast<int>(std::lround(design * scale))); };
    ASSERT_TRUE(RunTool({"xdotool", "mousemove", "--sync", px(36), px(220), "mousedown", "1"}));
    Settle(ui);
    for (int step = 1; step <= 4; ++step) {
        ASSERT_TRUE(RunTool({"xdotool", "mousemove", "--sync", px(36), px(220 - 10 * step)}));
        // Waits for a write per step, so that the moves are not all merged into one.
        IdleUntil(ui, [&] { return host.writes.size() >= static_cast<size_t>(step); });
    }
    ASSERT_TRUE(RunTool({"xdotool", "mouseup", "1"}));
    IdleUntil(ui, [&] { return host.touches.size() >= 2; });
    ASSERT_EQ(host.touches.size(), 2u);
    EXPECT_EQ(host.touches[0], std::make_pair(static_cast<uint32_t>(kThreshold), true));
    EXPECT_EQ(host.touches[1], std::make_pair(static_cast<uint32_t>(kThreshold), false));
    ASSERT_FALSE(host.writes.empty());
    for (const auto& w : host.writes) EXPECT_EQ(w.port, static_cast<uint32_t>(kThreshold));
    // The 40 units are expected to add 10 dB, a quarter dB each. Rounding to pixels makes the move
    // 280 to 229, about 40.07 units, which the tolerance absorbs.
    EXPECT_NEAR(host.writes.back().value, -20, 0.051) << "40 units up from the host's -30 dB";

    std::filesystem::create_directories(ORVEL_ARTIFACT_DIR);
    // The result is ignored: the screenshot is an artifact, and a missing tool does not fail the
    // test.
    RunTool({"import", "-window", "root", "-crop", "560x588+0+0", std::string(ORVEL_ARTIFACT_DIR) + "/lv2-editor.png"});
    descriptor->cleanup(ui);
}

}  // namespace
}  // namespace orvel::test
