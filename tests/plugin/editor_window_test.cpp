// The editor in a real X server: created through the module's createView, embedded
// into a host window, driven by the host's run loop.
#include <gtest/gtest.h>

#include <cstdint>

#include "bundle_fixture.h"
#include "host/host_application.h"
// X11 last: its macros (None, Bool, Status) would clash with the headers above.
#include "x_server.h"
#include <X11/Xatom.h>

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
        if (!server.Running()) GTEST_SKIP() << "no X server: " << server.Error();
        display = XOpenDisplay(server.Name().c_str());
        ASSERT_NE(display, nullptr);
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 560, 588, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        app = host::HostApplication::create();
        plugin = std::make_unique<host::Plugin>(test::BundleModule(), kClassId, app);
    }
    void TearDown() override {
        plugin.reset();
        if (display) XCloseDisplay(display);
    }

    std::vector<Window> Children(Window w) {
        Window root, par, *kids = nullptr;
        unsigned n = 0;
        XQueryTree(display, w, &root, &par, &kids, &n);
        std::vector<Window> out(kids, kids + n);
        if (kids) XFree(kids);
        return out;
    }

    static inline test::XServer server;
    Display* display = nullptr;
    Window parent = 0;
    IPtr<host::HostApplication> app;
    std::unique_ptr<host::Plugin> plugin;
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
    EXPECT_EQ(view->canResize(), kResultFalse);
    ViewRect bigger{0, 0, 800, 800};
    EXPECT_EQ(view->onSize(&bigger), kResultFalse);
    EXPECT_EQ(view->checkSizeConstraint(&bigger), kResultTrue);
    EXPECT_EQ(bigger.getWidth(), 560);

    const size_t timersBefore = app->runLoop().timerCount();
    auto frame = IPtr<Frame>::adopt(new Frame(app->runLoop()));
    ASSERT_EQ(view->setFrame(frame.get()), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)),
                             kPlatformTypeX11EmbedWindowID),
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

TEST_F(EditorWindow, OpensAgainAfterClosing) {
    for (int round = 0; round < 3; ++round) {
        IPtr<IPlugView> view = IPtr<IPlugView>::adopt(plugin->controller()->createView("editor"));
        auto frame = IPtr<Frame>::adopt(new Frame(app->runLoop()));
        view->setFrame(frame.get());
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)),
                                 kPlatformTypeX11EmbedWindowID),
                  kResultOk);
        app->runLoop().runFor(20);
        view->removed();
        view->setFrame(nullptr);
    }
    XSync(display, False);
    EXPECT_TRUE(Children(parent).empty());
}

}  // namespace
}  // namespace orvel
