// The drawing back-end on a Cairo image surface: anti-aliased, premultiplied ARGB32.
// A window layer blits its pixels; the command-line tool writes them as PNG, or draws
// the same calls into an SVG document instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/igraphics/igraphics.h"

namespace iplug::igraphics {

// Pixels: an image surface (Data, GetPixel, WritePNG). SVG: a vector document kept in
// memory until WriteSVG; it has no pixels to read.
enum class ECairoSurface { Pixels, SVG };

class IGraphicsCairo final : public IGraphics {
public:
    // The surface starts fully transparent.
    IGraphicsCairo(int width, int height, int fps = 60, ECairoSurface kind = ECairoSurface::Pixels);
    ~IGraphicsCairo() override;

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

    // The pixels (PixelWidth() x PixelHeight()): native-endian 32-bit words 0xAARRGGBB with premultiplied colour,
    // rows Stride() bytes apart. Valid until the next drawing operation. Null (and a
    // stride of 0) on an SVG surface.
    const uint8_t* Data();
    int Stride() const;
    // One pixel with the alpha divided out again; transparent outside the surface.
    IColor GetPixel(int x, int y);

    // Writes the surface as PNG. The file appears complete or not at all. False on an SVG surface.
    bool WritePNG(const std::string& path);
    // Ends an SVG surface's document and writes it, complete or not at all; later drawing
    // is ignored. False on a pixel surface or when called twice.
    bool WriteSVG(const std::string& path);

protected:
    bool ResizeSurface(int pixelWidth, int pixelHeight, float scale, float originX, float originY) override;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace iplug::igraphics
