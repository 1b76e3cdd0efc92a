// The Windows drawing back-end: Direct2D into an off-screen WIC bitmap (premultiplied
// BGRA, top-down), DirectWrite for text. The bitmap keeps its pixels between frames, as
// only dirty controls are redrawn; a window layer presents them, a tool writes them as PNG.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/igraphics/igraphics.h"

namespace iplug::igraphics {

class IGraphicsD2D final : public IGraphics {
public:
    // The bitmap starts fully transparent. When Direct2D, DirectWrite or WIC cannot be set
    // up (no display under wine, no memory), the graphics draws nothing: see Ready().
    IGraphicsD2D(int width, int height, int fps = 60);
    ~IGraphicsD2D() override;

    void FillRect(const IColor& color, const IRECT& bounds) override;
    void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, float thickness = 1.f) override;
    void DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2, float thickness = 1.f) override;
    void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3) override;
    void DrawText(const IText& text, const char* str, const IRECT& bounds) override;
    float MeasureText(const IText& text, const char* str) override;
    void PathClear() override;
    void PathMoveTo(float x, float y) override;
    void PathLineTo(float x, float y) override;
    void PathClose() override;
    void PathFill(const IColor& color) override;
    bool LoadFont(const char* fontID, const char* family, bool bold) override;

    // Whether the drawing surface exists. False after a failed set-up, or when the render
    // target was lost and could not be made again; nothing is drawn then.
    bool Ready() const;
    // The HRESULT of the last failure (0 when none), for a log line.
    long LastError() const;

    // The pixels (PixelWidth() x PixelHeight()): native-endian 32-bit words 0xAARRGGBB with premultiplied colour, rows
    // Stride() bytes apart, top row first. Valid until the next drawing operation. Ends
    // the frame's open batch of drawing first. All transparent when not Ready().
    const uint8_t* Data();
    int Stride() const;
    // One pixel with the alpha divided out again; transparent outside the surface.
    IColor GetPixel(int x, int y);

    // Writes the bitmap as PNG (straight alpha). The file appears complete or not at all.
    // `path` is UTF-8.
    bool WritePNG(const std::string& path);

protected:
    bool ResizeSurface(int pixelWidth, int pixelHeight, float scale, float originX, float originY) override;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace iplug::igraphics
