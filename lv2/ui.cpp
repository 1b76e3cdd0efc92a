// The LV2 editor: the plug-in's own VST 3 view, embedded in the host's X11 parent.
// The host's idle calls are its only clock: a run loop stand-in collects the timers and
// file descriptors the view registers and serves them from idle(). Edits go to the
// control ports through write_function, bracketed by ui:touch where the host offers it.
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "framework/bypass_param.h"
#include "framework/plug_view.h"
#include "lv2/instance.h"
#include "vst3/linux_runloop.h"
#include "vst3/ref_counted.h"
#include "vst3/view.h"

namespace orvel::lv2 {

using namespace vst3;

namespace {

// The run loop and plug frame the view sees; idle() drives both.
class IdleRunLoop final : public RefCounted<IPlugFrame, Linux::IRunLoop> {
public:
    // Connects a VST 3 view to an LV2 host in both directions. Instantiate gathers the host's
    // features, takes the controller from the running plug-in instance and creates the view, with
    // IdleRunLoop as its frame and PortWriter as the controller's edit handler; both must be set
    // before the view is attached. From then on the host's Idle calls drive descriptors and
    // timers, PortWriter turns edits into port writes, and PortEvent carries port values back to
    // the controller. Cleanup deletes the Ui that owns these objects. The resize pointer kept here
    // refers to a member of that Ui and is null when the host offers no resizing.
    explicit IdleRunLoop(const LV2UI_Resize* resize) : mResize(resize) {}

    tresult VST3_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override {
        if (!handler) return kInvalidArgument;
        mHandlers.push_back({IPtr<Linux::IEventHandler>(handler), fd});
        return kResultOk;
    }
    tresult VST3_API unregisterEventHandler(Linux::IEventHandler* handler) override {
        // One handler may be registered for several descriptors; this drops all its entries. An
        // unknown handler changes nothing and still returns success.
        std::erase_if(mHandlers, [handler](const Handler& h) { return h.handler.get() == handler; });
        return kResultOk;
    }
    tresult VST3_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override {
        if (!handler) return kInvalidArgument;
        // The clock starts at registration, so the first tick comes one full interval later and
        // not at the next idle call.
        mTimers.push_back({IPtr<Linux::ITimerHandler>(handler), std::chrono::milliseconds(ms), Clock::now()});
        return kResultOk;
    }
    tresult VST3_API unregisterTimer(Linux::ITimerHandler* handler) override {
        std::erase_if(mTimers, [handler](const Timer& t) { return t.handler.get() == handler; });
        return kResultOk;
    }

    tresult VST3_API resizeView(IPlugView* view, ViewRect* size) override {
        if (!view || !size) return kInvalidArgument;
        // The host is asked first. If it refuses with a nonzero result, the view keeps its size;
        // without ui:resize the view is simply given the new size.
        if (mResize && mResize->ui_resize(mResize->handle, size->getWidth(), size->getHeight()) != 0)
            return kResultFalse;
        return view->onSize(size);
    }

    // One pass: readable descriptors, then due timers. Callbacks may unregister any handler,
    // themselves included: the passes work on copies that keep each one alive.
    void Idle() {
        const std::vector<Handler> handlers = mHandlers;
        for (const Handler& h : handlers) {
            pollfd p{h.fd, POLLIN, 0};
            // The zero timeout keeps the host's UI thread from blocking. The registration is
            // checked again because an earlier callback in this pass may have removed this
            // handler.
            if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && Registered(h.handler.get())) h.handler->onFDIsSet(h.fd);
        }
        const auto now = Clock::now();
        std::vector<IPtr<Linux::ITimerHandler>> due;
        for (Timer& t : mTimers)
            if (now - t.last >= t.interval) {
                // Counting restarts from now, so a late idle call gives one tick and no burst of
                // missed ones. A 16 ms timer served after 50 ms fires once and is next due at 66
                // ms.
                t.last = now;
                // Due timers are collected before any is called, since onTimer may add or remove
                // entries and upset the loop over mTimers.
                due.push_back(t.handler);
            }
        for (const auto& handler : due)
            if (std::any_of(mTimers.begin(), mTimers.end(),
                            [&](const Timer& t) { return t.handler.get() == handler.get(); }))
                handler->onTimer();
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Handler {
        IPtr<Linux::IEventHandler> handler;
        Linux::FileDescriptor fd;
    };
    struct Timer {
        IPtr<Linux::ITimerHandler> handler;
        Clock::duration interval;
        Clock::time_point last;
    };
    bool Registered(Linux::IEventHandler* handler) const {
        return std::any_of(mHandlers.begin(), mHandlers.end(),
                           [&](const Handler& h) { return h.handler.get() == handler; });
    }

    const LV2UI_Resize* mResize;
    std::vector<Handler> mHandlers;
    std::vector<Timer> mTimers;
};

// The editor's edit gestures, as control-port writes.
class PortWriter final : public RefCounted<IComponentHandler> {
public:
    // The controller is held by reference and must outlive this object. The touch pointer refers
    // to the Ui's own copy and is null when the host has no ui:touch.
    PortWriter(IEditController& controller, LV2UI_Write_Function write, LV2UI_Controller host, const LV2UI_Touch* touch)
        : mController(controller), mWrite(write), mHost(host), mTouch(touch) {}

    tresult VST3_API beginEdit(ParamID id) override {
        // A parameter without a port, or a host without touch, is passed over and still reported
        // as success, so the gesture goes on.
        if (const int port = PortOf(id); port >= 0 && mTouch) mTouch->touch(mTouch->handle, port, true);
        return kResultOk;
    }
    tresult VST3_API performEdit(ParamID id, ParamValue normalized) override {
        const int port = PortOf(id);
        // NaN is refused here, before it can reach a port.
        if (port < 0 || std::isnan(normalized)) return kInvalidArgument;
        // The port means enabled where the parameter means bypass, so a bypass of 1 is sent as
        // 0.0. The other ports take plain values in the units their Turtle description declares.
        const float value = port == kEnabled ? (normalized >= 0.5 ? 0.0f : 1.0f)
                                             : static_cast<float>(mController.normalizedParamToPlain(id, normalized));
        // Format 0 is LV2's plain float for a control port.
        mWrite(mHost, static_cast<uint32_t>(port), sizeof value, 0, &value);
        return kResultOk;
    }
    tresult VST3_API endEdit(ParamID id) override {
        if (const int port = PortOf(id); port >= 0 && mTouch) mTouch->touch(mTouch->handle, port, false);
        return kResultOk;
    }
    tresult VST3_API restartComponent(int32) override { return kResultOk; }

private:
    // Parameter ids serve directly as port indices, bypass goes to the enabled port, and any other
    // id gives -1.
    static int PortOf(ParamID id) {
        if (id == iplug::BypassParam::kId) return kEnabled;
        return id < static_cast<ParamID>(kNumParams) ? static_cast<int>(id) : -1;
    }

    IEditController& mController;
    LV2UI_Write_Function mWrite;
    LV2UI_Controller mHost;
    const LV2UI_Touch* mTouch;
};

// One open editor. The run loop and the writer point into resize and touch, so the object must
// stay at its address. Members are released in reverse order: the view first, the controller last.
struct Ui {
    IPtr<IEditController> controller;
    IPtr<IdleRunLoop> runLoop;
    IPtr<PortWriter> writer;
    IPtr<IPlugView> view;
    LV2UI_Resize resize{};
    LV2UI_Touch touch{};
    bool hasResize = false, hasTouch = false;

    // This also runs when Instantiate gives up halfway, hence the null checks.
    ~Ui() {
        // The handler goes first: nothing the closing view does reaches the host any more.
        if (controller) controller->setComponentHandler(nullptr);
        if (view) {
            // The frame stays set during removed(), so the closing view can still reach the run
            // loop to unregister its handlers.
            view->removed();
            view->setFrame(nullptr);
        }
    }
};

// Searches the host's list, which ends with a null entry; the list itself may be null too. A
// missing feature and one without data both give null.
const void* Feature(const LV2_Feature* const* features, const char* uri) {
    for (int i = 0; features && features[i]; ++i)
        if (std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
    return nullptr;
}

// ui:scaleFactor from the host's options, or 0.
float ScaleFactor(const LV2_Feature* const* features) {
    const auto* map = static_cast<const LV2_URID_Map*>(Feature(features, LV2_URID__map));
    const auto* options = static_cast<const LV2_Options_Option*>(Feature(features, LV2_OPTIONS__options));
    if (!map || !options) return 0;
    // The host assigns the numbers for these URIs, so they must be mapped before comparing. An
    // option counts only if key, type and size all match; a scale given as a double is skipped and
    // the result is 0.
    const LV2_URID scale = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID atomFloat = map->map(map->handle, "http://lv2plug.in/ns/ext/atom#Float");
    for (const LV2_Options_Option* o = options; o->key; ++o)
        if (o->key == scale && o->type == atomFloat && o->size == sizeof(float) && o->value)
            return *static_cast<const float*>(o->value);
    return 0;
}

LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller host, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    void* parent = const_cast<void*>(Feature(features, LV2_UI__parent));
    auto* instance = static_cast<Instance*>(const_cast<void*>(Feature(features, LV2_INSTANCE_ACCESS_URI)));
    // The instance pointer is cast without any check of its own, so the plug-in URI must be ours
    // before it is used.
    if (!parent || !instance || !write || !widget || !pluginUri || std::strcmp(pluginUri, kPluginUri) != 0)
        return nullptr;

    auto* ui = new (std::nothrow) Ui;
    if (!ui) return nullptr;
    if (const auto* r = static_cast<const LV2UI_Resize*>(Feature(features, LV2_UI__resize))) {
        // The struct is copied so that the run loop can point to it for as long as the editor
        // lives.
        ui->resize = *r;
        ui->hasResize = true;
    }
    if (const auto* t = static_cast<const LV2UI_Touch*>(Feature(features, LV2_UI__touch))) {
        ui->touch = *t;
        ui->hasTouch = true;
    }
    ui->controller = IPtr<IEditController>(instance->Controller());
    ui->runLoop = IPtr<IdleRunLoop>::adopt(new (std::nothrow) IdleRunLoop(ui->hasResize ? &ui->resize : nullptr));
    ui->writer = IPtr<PortWriter>::adopt(
        new (std::nothrow) PortWriter(*ui->controller.get(), write, host, ui->hasTouch ? &ui->touch : nullptr));
    ui->view = IPtr<IPlugView>::adopt(ui->controller->createView(ViewType::kEditor));
    // Any of the three may be null, as new doesn't throw here and createView can fail. Deleting
    // the Ui releases whatever was made.
    if (!ui->runLoop || !ui->writer || !ui->view) {
        delete ui;
        return nullptr;
    }
    ui->controller->setComponentHandler(ui->writer.get());
    ui->view->setFrame(ui->runLoop.get());
    if (const float scale = ScaleFactor(features); scale > 0) {
        // Hosts that know the desktop's scale say so. The view takes it once it offers content
        // scaling; a view without it stays at its one size (ui:resize then reports that size).
        if (auto scaling = queryAs<IPlugViewContentScaleSupport>(ui->view.get())) scaling->setContentScaleFactor(scale);
    }
    // The host learns the size before the view is attached, and after any scale factor has been
    // applied.
    ViewRect size{};
    if (ui->view->getSize(&size) == kResultOk && ui->hasResize)
        ui->resize.ui_resize(ui->resize.handle, size.getWidth(), size.getHeight());
    if (ui->view->attached(parent, kPlatformTypeX11EmbedWindowID) != kResultOk) {
        delete ui;
        return nullptr;
    }
    // The widget of an X11 UI is its own window. LV2 hosts leave showing it to the UI, where
    // a VST 3 host maps it through XEmbed: map it here.
    auto* plugView = dynamic_cast<iplug::PlugView*>(ui->view.get());
    // The result is 0 if the view is of another class or has no window yet; the parent is then
    // returned as the widget.
    const uintptr_t window = plugView && plugView->Window() ? plugView->Window()->NativeHandle() : 0;
    if (window) {
        // Window ids are valid across the whole X server, so a short-lived connection of our own
        // can map a window created on another one.
        if (Display* d = XOpenDisplay(nullptr)) {
            XMapWindow(d, static_cast<Window>(window));
            XCloseDisplay(d);  // flushes
        }
    }
    *widget = window ? reinterpret_cast<LV2UI_Widget>(window) : parent;
    return ui;
}

void Cleanup(LV2UI_Handle handle) { delete static_cast<Ui*>(handle); }

void PortEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    auto* ui = static_cast<Ui*>(handle);
    // Only plain floats are taken; atom events use another format number.
    if (format != 0 || size != sizeof(float) || !buffer) return;
    const float value = *static_cast<const float*>(buffer);
    if (!std::isfinite(value)) return;
    IEditController& c = *ui->controller.get();
    // Parameter ports arrive in plain units and are normalized first. Enabled is inverted again,
    // so 1.0 sets bypass to 0. Other ports, such as gain reduction, are ignored.
    if (port < static_cast<uint32_t>(kNumParams))
        c.setParamNormalized(port, c.plainParamToNormalized(port, value));
    else if (port == kEnabled)
        c.setParamNormalized(iplug::BypassParam::kId, value > 0.5f ? 0.0 : 1.0);
}

int Idle(LV2UI_Handle handle) {
    static_cast<Ui*>(handle)->runLoop->Idle();
    // A nonzero result would tell the host that the editor has been closed.
    return 0;
}

const void* ExtensionData(const char* uri) {
    // Static, because the host keeps the pointer after the call.
    static const LV2UI_Idle_Interface idle{&Idle};
    if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idle;
    return nullptr;
}

// The URI must be the one in the generated Turtle, since the host finds this descriptor by
// comparing the two.
const LV2UI_Descriptor kDescriptor{kUiUri, &Instantiate, &Cleanup, &PortEvent, &ExtensionData};

}  // namespace

}  // namespace orvel::lv2

// Hosts count the index up from 0 until they get null; there is one editor.
extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &orvel::lv2::kDescriptor : nullptr;
}
