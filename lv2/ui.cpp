// The LV2 editor: the core's editor session, embedded in the host's X11 parent. The host's
// idle calls are its only clock: a run loop of ours collects the timers and file descriptors
// the window and the idle timer register and serves them from idle(). Edits reach the
// control ports through the instance, which writes them between ui:touch calls.
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "framework/editor_session.h"
#include "framework/editor_window.h"
#include "framework/run_loop.h"
#include "lv2/instance.h"

namespace orvel::lv2 {

namespace {

// Timers and readers served from the host's idle calls.
class IdleRunLoop final : public iplug::IRunLoop {
public:
    std::unique_ptr<Registration> AddTimer(int ms, std::function<void()> tick) override {
        return Add({std::move(tick), -1, std::chrono::milliseconds(ms), Clock::now()});
    }
    std::unique_ptr<Registration> AddReader(int fd, std::function<void()> onReadable) override {
        return Add({std::move(onReadable), fd, {}, {}});
    }

    // One pass: readable descriptors, then due timers. A callback may drop any registration,
    // its own included: the pass holds each entry and skips those dropped meanwhile.
    void Idle() {
        std::erase_if(mEntries, [](const auto& e) { return !e->alive; });
        const std::vector<std::shared_ptr<Entry>> entries = mEntries;
        for (const auto& e : entries) {
            if (e->fd < 0) continue;
            pollfd p{e->fd, POLLIN, 0};
            if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && e->alive) e->call();
        }
        const auto now = Clock::now();
        for (const auto& e : entries) {
            if (e->fd >= 0 || now - e->last < e->interval) continue;
            e->last = now;
            if (e->alive) e->call();
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        std::function<void()> call;
        int fd;  // -1: a timer
        Clock::duration interval;
        Clock::time_point last;
        bool alive = true;
    };
    class Handle final : public Registration {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : mEntry(std::move(entry)) {}
        ~Handle() override { mEntry->alive = false; }

    private:
        std::shared_ptr<Entry> mEntry;
    };

    std::unique_ptr<Registration> Add(Entry entry) {
        auto shared = std::make_shared<Entry>(std::move(entry));
        mEntries.push_back(shared);
        return std::make_unique<Handle>(std::move(shared));
    }

    std::vector<std::shared_ptr<Entry>> mEntries;
};

struct Ui {
    Instance& instance;
    IdleRunLoop runLoop;
    iplug::EditorSession session;
    LV2UI_Resize resize{};

    Ui(Instance& i, float zoom) : instance(i), session(i.Core(), zoom) {}
    // The window's size in the host's units (GTK hosts under GDK_SCALE count scaled units),
    // rounded up so that the room covers the window.
    int TellSize(int w, int h) {
        const int unit = iplug::EditorWindow::ToolkitScale();
        return resize.ui_resize(resize.handle, (w + unit - 1) / unit, (h + unit - 1) / unit);
    }
    ~Ui() {
        // Unlinked first: nothing the closing editor does reaches the host any more.
        instance.LinkUi(nullptr);
        session.Close();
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
    if (!parent || !instance || !write || !widget || PluginByUri(pluginUri) != &instance->Description()) return nullptr;
    iplug::IPlug& core = instance->Core();
    if (!core.HasEditor() || !iplug::EditorWindow::Available()) return nullptr;

    auto* ui = new (std::nothrow) Ui(*instance, core.GetEditorZoomPercent() / 100.f);
    if (!ui) return nullptr;
    if (const auto* r = static_cast<const LV2UI_Resize*>(Feature(features, LV2_UI__resize))) ui->resize = *r;
    ui->session.mRequestSize = [ui](int w, int h) {
        using R = iplug::EditorSession::EResize;
        if (!ui->resize.ui_resize) return R::kNoHost;
        return ui->TellSize(w, h) == 0 ? R::kAccepted : R::kRefused;
    };
    // Hosts that know the desktop's scale say so; ui:resize then reports the size drawn.
    if (const float scale = ScaleFactor(features); scale > 0) ui->session.SetHostScale(scale);
    if (ui->resize.ui_resize) ui->TellSize(ui->session.Width(), ui->session.Height());
    if (!ui->session.Open(parent, &ui->runLoop)) {
        delete ui;
        return nullptr;
    }
    UiLink link{write, host, {}};
    if (const auto* t = static_cast<const LV2UI_Touch*>(Feature(features, LV2_UI__touch))) link.touch = *t;
    instance->LinkUi(&link);

    // The widget of an X11 UI is its own window. LV2 hosts leave showing it to the UI, where
    // a VST 3 host maps it through XEmbed: map it here.
    const uintptr_t window = ui->session.Window()->NativeHandle();
    if (window) {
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
    if (format != 0 || size != sizeof(float) || !buffer) return;
    const float value = *static_cast<const float*>(buffer);
    if (!std::isfinite(value)) return;
    iplug::IPlug& core = ui->instance.Core();
    const unsigned enabled = ui->instance.Description().ports.Enabled();
    if (port < enabled)
        core.SetParamFromHost(static_cast<int>(port), core.GetParam(static_cast<int>(port))->ToNormalized(value));
    else if (port == enabled)
        core.Bypass().SetNormalized(value > 0.5f ? 0.0 : 1.0);
}

int Idle(LV2UI_Handle handle) {
    static_cast<Ui*>(handle)->runLoop.Idle();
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
