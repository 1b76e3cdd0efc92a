// Value types shared by the drawing layer, its controls and the editor.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace iplug::igraphics {

// A colour as four 8-bit channels; values outside 0..255 are clamped on construction.
struct IColor {
    uint8_t A = 255, R = 0, G = 0, B = 0;

    constexpr IColor() = default;
    constexpr IColor(int a, int r, int g, int b) : A(Clamp(a)), R(Clamp(r)), G(Clamp(g)), B(Clamp(b)) {}

    friend constexpr bool operator==(const IColor&, const IColor&) = default;

private:
    static constexpr uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
};

// A rectangle in design pixels: left, top, right, bottom.
struct IRECT {
    float L = 0, T = 0, R = 0, B = 0;

    constexpr IRECT() = default;
    constexpr IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}

    constexpr float W() const { return R - L; }
    constexpr float H() const { return B - T; }
    // Half-open, so neighbouring rectangles never both claim a point on their shared edge.
    constexpr bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }

    friend constexpr bool operator==(const IRECT&, const IRECT&) = default;
};

// Horizontal placement of a text inside its rectangle.
enum class EAlign { Near, Center, Far };

// A text style. Texts are always centred vertically in their rectangle and never rotated.
struct IText {
    float mSize = 14;
    IColor mFGColor;
    std::string mFont;  // a font id given to IGraphics::LoadFont
    EAlign mAlign = EAlign::Center;

    IText() = default;
    IText(float size, const IColor& color, std::string fontID, EAlign align)
        : mSize(size), mFGColor(color), mFont(std::move(fontID)), mAlign(align) {}

    friend bool operator==(const IText&, const IText&) = default;
};

// Buttons and modifier keys held during a pointer event.
struct IMouseMod {
    bool L = false;  // left button
    bool R = false;  // right button
    bool S = false;  // Shift
    bool C = false;  // Control
    bool A = false;  // Alt
};

class SvgPicture;

// A loaded SVG picture: the drawing layer's own reading of it, or what a back-end of its
// own put behind the handle. Copies share it. A default-constructed handle is invalid.
class ISVG {
public:
    ISVG() = default;
    ISVG(std::shared_ptr<void> impl, std::string name, float width, float height)
        : mImpl(std::move(impl)), mName(std::move(name)), mW(width), mH(height) {}
    ISVG(std::shared_ptr<const SvgPicture> picture, std::string name, float width, float height)
        : mPicture(std::move(picture)), mName(std::move(name)), mW(width), mH(height) {}

    bool IsValid() const { return mImpl != nullptr || mPicture != nullptr; }
    explicit operator bool() const { return IsValid(); }
    const std::string& Name() const { return mName; }
    // Intrinsic size in pixels (0 when the picture does not state one).
    float W() const { return mW; }
    float H() const { return mH; }
    void* Impl() const { return mImpl.get(); }
    // The picture as IGraphics::LoadSVG read it; nullptr for a back-end's own handle.
    const SvgPicture* Picture() const { return mPicture.get(); }

private:
    std::shared_ptr<void> mImpl;
    std::shared_ptr<const SvgPicture> mPicture;
    std::string mName;
    float mW = 0, mH = 0;
};

}  // namespace iplug::igraphics
