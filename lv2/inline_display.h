// The picture a host draws in its mixer strip (the inline display extension): the host asks
// for it from its UI thread, at the strip's width; `run` asks the host to ask again when the
// picture would change.
#pragma once

#include <cstdint>
#include <memory>

#include <lv2/core/lv2.h>

#include "framework/iplug.h"
#include "lv2/ports.h"

namespace iplug::igraphics {
class IGraphicsCairo;
}

namespace orvel::lv2 {

// The extension's binary interface.
struct InlineDisplaySurface {
    unsigned char* data;  // ARGB32, premultiplied, native-endian words
    int width, height, stride;
};
struct InlineDisplayQueueDraw {
    void* handle;
    void (*queue_draw)(void* handle);
};
struct InlineDisplayInterface {
    InlineDisplaySurface* (*render)(LV2_Handle instance, uint32_t maxWidth, uint32_t maxHeight);
};
static_assert(sizeof(void*) != 8 || (sizeof(InlineDisplaySurface) == 24 && sizeof(InlineDisplayQueueDraw) == 16));

class InlineDisplay {
public:
    InlineDisplay();
    ~InlineDisplay();
    InlineDisplay(const InlineDisplay&) = delete;
    InlineDisplay& operator=(const InlineDisplay&) = delete;
    // Main, before the first run: the host's feature, or null where it offers none.
    void SetQueueDraw(const InlineDisplayQueueDraw* queue) { mQueue = queue; }

    // Audio: after a run; asks for a new picture where what it shows has changed.
    void AfterRun(const iplug::IPlug& core);
    // Main: the picture at `maxWidth`, at most `maxHeight` high, valid until the next call
    // or the instance's end; null where there is none. Allocates only when the size changes.
    InlineDisplaySurface* Render(iplug::IPlug& core, uint32_t maxWidth, uint32_t maxHeight);

private:
    const InlineDisplayQueueDraw* mQueue = nullptr;
    uint32_t mQueued = 0;  // the revision last asked for; audio thread
    bool mAsked = false;
    std::unique_ptr<iplug::igraphics::IGraphicsCairo> mGraphics;
    InlineDisplaySurface mSurface{};
};

// The features' queue_draw, or null.
const InlineDisplayQueueDraw* FindQueueDraw(const LV2_Feature* const* features);

}  // namespace orvel::lv2
