/*
 * Asks the host for a redraw when the core's strip revision changes, and paints the strip when the
 * host calls back. AfterRun alone updates the revision state and Render alone the surface, so the
 * two threads meet only in the core.
 */
#include "lv2/inline_display.h"

#include <algorithm>
#include <cstring>

#include "framework/igraphics/igraphics_cairo.h"

namespace orvel::lv2 {

// Defined here, where IGraphicsCairo is complete: the header only forward-declares it, and
// unique_ptr's deleter needs the full type.
InlineDisplay::InlineDisplay() = default;
InlineDisplay::~InlineDisplay() = default;

void InlineDisplay::AfterRun(const iplug::IPlug& core) {
    if (!mQueue || !mQueue->queue_draw) return;
    const uint32_t revision = core.StripRevision();
    // mAsked lets the first run ask even if the revision equals mQueued's initial 0.
    if (mAsked && revision == mQueued) return;
    mQueued = revision;
    mAsked = true;
    mQueue->queue_draw(mQueue->handle);
}

InlineDisplaySurface* InlineDisplay::Render(iplug::IPlug& core, uint32_t maxWidth, uint32_t maxHeight) {
    // Capped before the cast: 4294967295 becomes 4096, not a negative int.
    const int width = static_cast<int>(std::min<uint32_t>(maxWidth, 4096));
    const int height = core.StripHeight(width, static_cast<int>(std::min<uint32_t>(maxHeight, 4096)));
    if (width <= 0 || height <= 0) return nullptr;
    if (!mGraphics || mSurface.width != width || mSurface.height != height) {
        mGraphics = std::make_unique<iplug::igraphics::IGraphicsCairo>(width, height);
        mSurface.width = width;
        mSurface.height = height;
    }
    if (!core.DrawStrip(*mGraphics, width, height)) return nullptr;
    mSurface.data = const_cast<unsigned char*>(mGraphics->Data());
    mSurface.stride = mGraphics->Stride();
    return mSurface.data ? &mSurface : nullptr;
}

const InlineDisplayQueueDraw* FindQueueDraw(const LV2_Feature* const* features) {
    for (int i = 0; features && features[i]; ++i)
        if (std::strcmp(features[i]->URI, kInlineDisplayQueueDrawUri) == 0)
            return static_cast<const InlineDisplayQueueDraw*>(features[i]->data);
    return nullptr;
}

}  // namespace orvel::lv2
