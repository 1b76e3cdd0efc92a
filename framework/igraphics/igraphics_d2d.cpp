#include "framework/igraphics/igraphics_d2d.h"

#include "framework/win32.h"
// windows.h must come first.
#include <d2d1.h>
#include <dwrite.h>
#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "framework/igraphics/utf8.h"

namespace iplug::igraphics {

namespace {

using Microsoft::WRL::ComPtr;

constexpr double kPi = 3.14159265358979323846;
// Far beyond any editor, and small enough that the pixel copy can be allocated.
constexpr int kMaxSide = 16384;

struct PathOp {
    enum Kind { Move, Line, Close } kind;
    float x, y;
};

bool Finite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

D2D1_COLOR_F ToD2D(const IColor& c) { return {c.R / 255.f, c.G / 255.f, c.B / 255.f, c.A / 255.f}; }

// Well-formed UTF-8 (SanitiseUTF8's output) as UTF-16.
std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// One Direct2D factory for the process, made on first use and never released: under wine
// every factory costs seconds (its own device and shaders), and a release at unload would
// run under the loader lock. Multi-threaded, as editors of several instances may draw
// from different threads.
HRESULT SharedFactory(ComPtr<ID2D1Factory>& out) {
    static std::mutex mutex;
    static ID2D1Factory* factory = nullptr;
    std::lock_guard lock(mutex);
    if (!factory) {
        const HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, __uuidof(ID2D1Factory), nullptr,
                                             reinterpret_cast<void**>(&factory));
        if (FAILED(hr)) {
            factory = nullptr;
            return hr;
        }
    }
    out = factory;
    return S_OK;
}

// COM for WIC on this thread. A host that already chose the other apartment model keeps
// it (RPC_E_CHANGED_MODE): COM is usable then all the same.
class ComScope {
public:
    ComScope() : mThread(GetCurrentThreadId()) {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        mOwned = SUCCEEDED(hr);  // S_FALSE too: every success is balanced
    }
    ~ComScope() {
        // CoUninitialize belongs to the thread that initialised; elsewhere it would undo
        // someone else's.
        if (mOwned && GetCurrentThreadId() == mThread) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    DWORD mThread;
    bool mOwned = false;
};

// A font id's face: the family DirectWrite matches and the vertical metrics the text is
// centred on, per unit of size.
struct Face {
    std::wstring family;
    DWRITE_FONT_WEIGHT weight = DWRITE_FONT_WEIGHT_NORMAL;
    float ascent = 0.9f, descent = 0.2f;
    std::map<float, ComPtr<IDWriteTextFormat>> formats;  // by size
};

}  // namespace

struct IGraphicsD2D::Impl {
    ComScope com;       // first in, last out: every COM object is gone before it
    int width, height;  // of the bitmap, in pixels
    float scale = 1;
    float originX = 0, originY = 0;  // where the drawing starts, in pixels
    HRESULT error = S_OK;
    ComPtr<ID2D1Factory> d2d;
    ComPtr<IDWriteFactory> dwrite;
    ComPtr<IWICImagingFactory> wic;
    ComPtr<IDWriteFontCollection> fontCollection;
    ComPtr<IWICBitmap> bitmap;
    ComPtr<ID2D1RenderTarget> target;
    ComPtr<ID2D1SolidColorBrush> brush;
    bool drawing = false;      // inside BeginDraw
    bool pixelsStale = false;  // drawn since `pixels` was copied
    std::vector<uint8_t> pixels;
    std::map<std::string, Face> faces;
    Face fallback;
    std::vector<PathOp> path;

    Impl(int w, int h) : width(w), height(h) {
        if (Fail(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                     reinterpret_cast<IUnknown**>(dwrite.GetAddressOf()))))
            return;
        dwrite->GetSystemFontCollection(fontCollection.GetAddressOf(), FALSE);
        for (const wchar_t* family : {L"Arial", L"Segoe UI", L"Tahoma", L"Liberation Sans", L"DejaVu Sans"})
            if (FindFace(family, DWRITE_FONT_WEIGHT_NORMAL, fallback)) break;

        if (w > kMaxSide || h > kMaxSide) {
            error = E_INVALIDARG;
            return;
        }
        if (Fail(SharedFactory(d2d)) ||
            Fail(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic))))
            return;
        MakeSurface();
    }

    // The bitmap, its copy and the target at `width` x `height`, transparent.
    bool MakeSurface() {
        try {
            pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        } catch (const std::bad_alloc&) {
            error = E_OUTOFMEMORY;
            Drop();
            return false;
        }
        if (Fail(wic->CreateBitmap(static_cast<UINT>(width), static_cast<UINT>(height), GUID_WICPixelFormat32bppPBGRA,
                                   WICBitmapCacheOnDemand, bitmap.GetAddressOf())) ||
            !CreateTarget()) {
            Drop();
            return false;
        }
        // Transparent to begin with, whatever the bitmap's memory held.
        if (Begin()) target->Clear(D2D1_COLOR_F{0, 0, 0, 0});
        EndBatch();
        pixelsStale = true;
        return true;
    }

    bool Resize(int w, int h, float newScale, float newOriginX, float newOriginY) {
        if (w > kMaxSide || h > kMaxSide || !d2d || !wic) return false;
        EndBatch();
        Drop();
        width = w;
        height = h;
        scale = newScale;
        originX = newOriginX;
        originY = newOriginY;
        return MakeSurface();
    }

    ~Impl() { EndBatch(); }

    bool Fail(HRESULT hr) {
        if (SUCCEEDED(hr)) return false;
        error = hr;
        return true;
    }

    // After a failure nothing draws and the pixels read as absent.
    void Drop() {
        run = Run{};
        brush.Reset();
        target.Reset();
        bitmap.Reset();
        pixels.clear();
        pixels.shrink_to_fit();
    }

    bool CreateTarget() {
        brush.Reset();
        target.Reset();
        // 96 dpi: one device-independent unit is one pixel, whatever the screen's scale.
        D2D1_RENDER_TARGET_PROPERTIES props{};
        props.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
        props.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
        props.dpiX = props.dpiY = 96.f;
        props.usage = D2D1_RENDER_TARGET_USAGE_NONE;
        props.minLevel = D2D1_FEATURE_LEVEL_DEFAULT;
        if (Fail(d2d->CreateWicBitmapRenderTarget(bitmap.Get(), &props, target.GetAddressOf())) ||
            Fail(target->CreateSolidColorBrush(D2D1_COLOR_F{0, 0, 0, 1}, brush.GetAddressOf()))) {
            brush.Reset();
            target.Reset();
            return false;
        }
        // The draw scale as a transform, not as the target's DPI: coordinates stay design
        // pixels and the screen's DPI never counts on top of the host's factor.
        if (scale != 1 || originX != 0 || originY != 0)
            target->SetTransform(D2D1_MATRIX_3X2_F{scale, 0, 0, scale, originX, originY});
        target->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
        // Grey, not ClearType: the pixels carry alpha and may be shown over anything.
        target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
        return true;
    }

    // Opens the frame's batch of drawing when needed; false when there is nothing to draw on.
    bool Begin() {
        if (!target) return false;
        FlushRun();
        Open();
        return true;
    }

    void Open() {
        if (!drawing) {
            target->BeginDraw();
            drawing = true;
        }
        pixelsStale = true;
    }

    // Rectangles, or opaque lines of one width, of one colour in a row are filled or
    // stroked as one geometry: Direct2D pays per call (under wine about half a millisecond),
    // and the editor draws its history as hundreds of them. The union draws the same
    // pixels as one call after the other as long as nothing is blended twice: the colour
    // is opaque, or the rectangles do not overlap.
    struct Run {
        enum Kind { None, Rects, Lines } kind = None;
        IColor color;
        float thickness = 0;
        std::vector<D2D1_RECT_F> items;  // lines: (left, top) and (right, bottom) are the ends
        D2D1_RECT_F bounds{};            // of the rectangles
    } run;

    static bool Overlap(const D2D1_RECT_F& a, const D2D1_RECT_F& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    }

    bool JoinsRun(Run::Kind kind, const IColor& color, float thickness, const D2D1_RECT_F& item) const {
        if (run.kind != kind || run.color != color || run.thickness != thickness) return false;
        if (color.A == 255) return true;
        if (kind != Run::Rects) return false;
        if (!Overlap(run.bounds, item)) return true;
        for (const D2D1_RECT_F& r : run.items)
            if (Overlap(r, item)) return false;
        return true;
    }

    void AddToRun(Run::Kind kind, const IColor& color, float thickness, const D2D1_RECT_F& item) {
        if (!JoinsRun(kind, color, thickness, item)) {
            FlushRun();
            run.bounds = item;
        }
        Open();
        run.kind = kind;
        run.color = color;
        run.thickness = thickness;
        run.items.push_back(item);
        run.bounds = {std::min(run.bounds.left, item.left), std::min(run.bounds.top, item.top),
                      std::max(run.bounds.right, item.right), std::max(run.bounds.bottom, item.bottom)};
    }

    void FlushRun() {
        const Run::Kind kind = std::exchange(run.kind, Run::None);
        if (kind == Run::None || !target) {
            run.items.clear();
            return;
        }
        ID2D1SolidColorBrush* paint = Brush(run.color);
        ComPtr<ID2D1GeometrySink> sink;
        ComPtr<ID2D1PathGeometry> geometry = run.items.size() > 1 ? NewPath(sink) : nullptr;
        if (geometry) {
            for (const D2D1_RECT_F& r : run.items) {
                if (kind == Run::Rects) {
                    sink->BeginFigure({r.left, r.top}, D2D1_FIGURE_BEGIN_FILLED);
                    const D2D1_POINT_2F corners[] = {{r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
                    sink->AddLines(corners, 3);
                    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
                } else {
                    sink->BeginFigure({r.left, r.top}, D2D1_FIGURE_BEGIN_HOLLOW);
                    sink->AddLine({r.right, r.bottom});
                    sink->EndFigure(D2D1_FIGURE_END_OPEN);
                }
            }
            if (FAILED(sink->Close())) geometry.Reset();
        }
        if (geometry && kind == Run::Rects) {
            target->FillGeometry(geometry.Get(), paint);
        } else if (geometry) {
            target->DrawGeometry(geometry.Get(), paint, run.thickness);
        } else {
            for (const D2D1_RECT_F& r : run.items) {
                if (kind == Run::Rects)
                    target->FillRectangle(r, paint);
                else
                    target->DrawLine({r.left, r.top}, {r.right, r.bottom}, paint, run.thickness);
            }
        }
        run.items.clear();
    }

    ID2D1SolidColorBrush* Brush(const IColor& color) {
        brush->SetColor(ToD2D(color));
        return brush.Get();
    }

    // Ends the open batch, which puts its drawing into the bitmap.
    void EndBatch() {
        if (!drawing) return;
        FlushRun();
        drawing = false;
        const HRESULT hr = target->EndDraw();
        if (FAILED(hr)) {
            error = hr;
            // A lost target is made again on the same bitmap, which keeps its pixels;
            // this batch's drawing is gone.
            if (hr == static_cast<HRESULT>(D2DERR_RECREATE_TARGET) && CreateTarget()) return;
            Drop();
        }
    }

    const uint8_t* Pixels() {
        EndBatch();
        if (!bitmap) return nullptr;
        if (pixelsStale) {
            const UINT stride = static_cast<UINT>(width) * 4;
            if (Fail(bitmap->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data()))) {
                Drop();
                return nullptr;
            }
            pixelsStale = false;
        }
        return pixels.data();
    }

    ComPtr<ID2D1PathGeometry> NewPath(ComPtr<ID2D1GeometrySink>& sink) {
        ComPtr<ID2D1PathGeometry> geometry;
        if (!d2d || FAILED(d2d->CreatePathGeometry(geometry.GetAddressOf())) ||
            FAILED(geometry->Open(sink.GetAddressOf())))
            return nullptr;
        sink->SetFillMode(D2D1_FILL_MODE_WINDING);
        return geometry;
    }

    // Fills `face` with the installed family `family`; false when there is none.
    bool FindFace(const std::wstring& family, DWRITE_FONT_WEIGHT weight, Face& face) {
        if (!fontCollection) return false;
        UINT32 index = 0;
        BOOL exists = FALSE;
        if (FAILED(fontCollection->FindFamilyName(family.c_str(), &index, &exists)) || !exists) return false;
        ComPtr<IDWriteFontFamily> fontFamily;
        ComPtr<IDWriteFont> font;
        if (FAILED(fontCollection->GetFontFamily(index, fontFamily.GetAddressOf())) ||
            FAILED(fontFamily->GetFirstMatchingFont(weight, DWRITE_FONT_STRETCH_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                                    font.GetAddressOf())))
            return false;
        DWRITE_FONT_METRICS metrics{};
        font->GetMetrics(&metrics);
        face = Face{};
        face.family = family;
        face.weight = weight;
        if (metrics.designUnitsPerEm > 0) {
            face.ascent = static_cast<float>(metrics.ascent) / metrics.designUnitsPerEm;
            face.descent = static_cast<float>(metrics.descent) / metrics.designUnitsPerEm;
        }
        return true;
    }

    Face& FaceFor(const IText& text) {
        const auto it = faces.find(text.mFont);
        return it != faces.end() ? it->second : fallback;
    }

    IDWriteTextFormat* Format(Face& face, float size) {
        auto it = face.formats.find(size);
        if (it != face.formats.end()) return it->second.Get();
        // Sizes come from a layout, so there are few; a stray caller cannot grow this forever.
        if (face.formats.size() >= 64) face.formats.clear();
        ComPtr<IDWriteTextFormat> format;
        if (FAILED(dwrite->CreateTextFormat(face.family.c_str(), nullptr, face.weight, DWRITE_FONT_STYLE_NORMAL,
                                            DWRITE_FONT_STRETCH_NORMAL, size, L"en-us", format.GetAddressOf())))
            return nullptr;
        format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
        format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_LEADING);
        return face.formats.emplace(size, std::move(format)).first->second.Get();
    }

    // One line of `str` laid out in the style's face; null for nothing to show or an
    // unusable size.
    ComPtr<IDWriteTextLayout> Layout(const IText& text, const char* str, Face*& face) {
        if (!dwrite || !std::isfinite(text.mSize) || text.mSize <= 0) return nullptr;
        const std::wstring wide = Widen(SanitiseUTF8(str));
        if (wide.empty()) return nullptr;
        face = &FaceFor(text);
        IDWriteTextFormat* format = Format(*face, text.mSize);
        ComPtr<IDWriteTextLayout> layout;
        if (!format || FAILED(dwrite->CreateTextLayout(wide.data(), static_cast<UINT32>(wide.size()), format, 1e6f,
                                                       1e6f, layout.GetAddressOf())))
            return nullptr;
        return layout;
    }

    static float Advance(IDWriteTextLayout* layout) {
        DWRITE_TEXT_METRICS metrics{};
        if (FAILED(layout->GetMetrics(&metrics))) return 0;
        return metrics.widthIncludingTrailingWhitespace;
    }
};

IGraphicsD2D::IGraphicsD2D(int width, int height, int fps)
    : IGraphics(width, height, fps), mImpl(std::make_unique<Impl>(Width(), Height())) {}

IGraphicsD2D::~IGraphicsD2D() = default;

bool IGraphicsD2D::ResizeSurface(int pixelWidth, int pixelHeight, float scale, float originX, float originY) {
    // A failed surface draws nothing: refused instead, the old scale and size stay.
    const int oldWidth = mImpl->width, oldHeight = mImpl->height;
    const float oldScale = mImpl->scale, oldX = mImpl->originX, oldY = mImpl->originY;
    if (mImpl->Resize(pixelWidth, pixelHeight, scale, originX, originY)) return true;
    mImpl->Resize(oldWidth, oldHeight, oldScale, oldX, oldY);
    return false;
}

bool IGraphicsD2D::Ready() const { return mImpl->target != nullptr; }

long IGraphicsD2D::LastError() const { return mImpl->error; }

void IGraphicsD2D::FillRect(const IColor& color, const IRECT& r) {
    if (!Finite({r.L, r.T, r.R, r.B}) || !mImpl->target) return;
    // Corners in order, so that a rectangle given right to left cannot cut a hole in a run.
    const D2D1_RECT_F rect{std::min(r.L, r.R), std::min(r.T, r.B), std::max(r.L, r.R), std::max(r.T, r.B)};
    mImpl->AddToRun(Impl::Run::Rects, color, 0, rect);
}

void IGraphicsD2D::DrawLine(const IColor& color, float x1, float y1, float x2, float y2, float thickness) {
    if (!Finite({x1, y1, x2, y2, thickness}) || thickness <= 0 || !mImpl->target) return;
    // The default stroke has flat ends, as Cairo's butt caps.
    if (color.A == 255) {
        mImpl->AddToRun(Impl::Run::Lines, color, thickness, {x1, y1, x2, y2});
    } else if (mImpl->Begin()) {
        mImpl->target->DrawLine({x1, y1}, {x2, y2}, mImpl->Brush(color), thickness);
    }
}

void IGraphicsD2D::DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2, float thickness) {
    if (!Finite({cx, cy, r, a1, a2, thickness}) || r <= 0 || thickness <= 0) return;
    // More than a full turn looks like one.
    const double sweep = std::clamp(static_cast<double>(a2) - a1, -360.0, 360.0) * kPi / 180.0;
    if (sweep == 0 || !mImpl->Begin()) return;
    ComPtr<ID2D1GeometrySink> sink;
    ComPtr<ID2D1PathGeometry> geometry = mImpl->NewPath(sink);
    if (!geometry) return;
    // Béziers rather than the geometry's own arcs, which draw nothing under wine. At most
    // a quarter turn each: the curve then stays within 0.03 % of the radius.
    const int segments = static_cast<int>(std::ceil(std::abs(sweep) / (kPi / 2) - 1e-9));
    const double step = sweep / segments;
    const double k = 4.0 / 3.0 * std::tan(step / 4);  // signed: it follows the direction
    // Angle 0 at twelve o'clock, clockwise on a y-down surface.
    auto point = [&](double a) {
        return D2D1_POINT_2F{static_cast<float>(cx + r * std::sin(a)), static_cast<float>(cy - r * std::cos(a))};
    };
    double a = a1 * kPi / 180.0;
    sink->BeginFigure(point(a), D2D1_FIGURE_BEGIN_HOLLOW);
    for (int i = 0; i < segments; ++i, a += step) {
        const double b = a + step;
        const D2D1_POINT_2F p0 = point(a), p3 = point(b);
        // The tangent at angle t is (cos t, sin t) times r.
        const D2D1_BEZIER_SEGMENT segment{
            {static_cast<float>(p0.x + k * r * std::cos(a)), static_cast<float>(p0.y + k * r * std::sin(a))},
            {static_cast<float>(p3.x - k * r * std::cos(b)), static_cast<float>(p3.y - k * r * std::sin(b))},
            p3};
        sink->AddBezier(&segment);
    }
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
    if (FAILED(sink->Close())) return;
    mImpl->target->DrawGeometry(geometry.Get(), mImpl->Brush(color), thickness);
}

void IGraphicsD2D::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3) {
    if (!Finite({x1, y1, x2, y2, x3, y3}) || !mImpl->Begin()) return;
    ComPtr<ID2D1GeometrySink> sink;
    ComPtr<ID2D1PathGeometry> geometry = mImpl->NewPath(sink);
    if (!geometry) return;
    sink->BeginFigure({x1, y1}, D2D1_FIGURE_BEGIN_FILLED);
    const D2D1_POINT_2F rest[] = {{x2, y2}, {x3, y3}};
    sink->AddLines(rest, 2);
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    if (FAILED(sink->Close())) return;
    mImpl->target->FillGeometry(geometry.Get(), mImpl->Brush(color));
}

void IGraphicsD2D::DrawText(const IText& text, const char* str, const IRECT& r) {
    if (!Finite({r.L, r.T, r.R, r.B}) || !mImpl->target) return;
    Face* face = nullptr;
    const ComPtr<IDWriteTextLayout> layout = mImpl->Layout(text, str, face);
    if (!layout || !mImpl->Begin()) return;
    const float width = Impl::Advance(layout.Get());
    float x = r.L;
    if (text.mAlign == EAlign::Center) x = r.L + (r.W() - width) / 2;
    if (text.mAlign == EAlign::Far) x = r.R - width;
    // Centred on the font's ascent and descent, not on this string's ink, so that texts
    // side by side share a baseline.
    const float baseline = (r.T + r.B) / 2 + (face->ascent - face->descent) * text.mSize / 2;
    UINT32 lines = 0;
    layout->GetLineMetrics(nullptr, 0, &lines);
    std::vector<DWRITE_LINE_METRICS> metrics(std::max<UINT32>(lines, 1));
    float layoutBaseline = face->ascent * text.mSize;
    if (SUCCEEDED(layout->GetLineMetrics(metrics.data(), static_cast<UINT32>(metrics.size()), &lines)) && lines > 0)
        layoutBaseline = metrics[0].baseline;
    mImpl->target->DrawTextLayout({x, baseline - layoutBaseline}, layout.Get(), mImpl->Brush(text.mFGColor));
}

float IGraphicsD2D::MeasureText(const IText& text, const char* str) {
    Face* face = nullptr;
    const ComPtr<IDWriteTextLayout> layout = mImpl->Layout(text, str, face);
    return layout ? Impl::Advance(layout.Get()) : 0;
}

void IGraphicsD2D::PathClear() { mImpl->path.clear(); }
void IGraphicsD2D::PathMoveTo(float x, float y) { mImpl->path.push_back({PathOp::Move, x, y}); }
void IGraphicsD2D::PathLineTo(float x, float y) { mImpl->path.push_back({PathOp::Line, x, y}); }
void IGraphicsD2D::PathClose() { mImpl->path.push_back({PathOp::Close, 0, 0}); }

void IGraphicsD2D::PathFill(const IColor& color) {
    std::vector<PathOp> path;
    path.swap(mImpl->path);
    if (path.empty() || !mImpl->Begin()) return;
    for (const PathOp& op : path)
        if (op.kind != PathOp::Close && !Finite({op.x, op.y})) return;
    ComPtr<ID2D1GeometrySink> sink;
    ComPtr<ID2D1PathGeometry> geometry = mImpl->NewPath(sink);
    if (!geometry) return;
    // As Cairo builds paths: a line with no current point starts a subpath there, and
    // after a close the next line starts from the closed subpath's first point.
    bool open = false, hasStart = false;
    D2D1_POINT_2F start{};
    for (const PathOp& op : path) {
        const D2D1_POINT_2F p{op.x, op.y};
        switch (op.kind) {
            case PathOp::Move:
                if (open) sink->EndFigure(D2D1_FIGURE_END_OPEN);
                sink->BeginFigure(p, D2D1_FIGURE_BEGIN_FILLED);
                open = hasStart = true;
                start = p;
                break;
            case PathOp::Line:
                if (!open) {
                    sink->BeginFigure(hasStart ? start : p, D2D1_FIGURE_BEGIN_FILLED);
                    if (!hasStart) start = p;
                    open = hasStart = true;
                }
                sink->AddLine(p);
                break;
            case PathOp::Close:
                if (open) sink->EndFigure(D2D1_FIGURE_END_CLOSED);
                open = false;
                break;
        }
    }
    if (open) sink->EndFigure(D2D1_FIGURE_END_OPEN);  // filled all the same
    if (FAILED(sink->Close())) return;
    mImpl->target->FillGeometry(geometry.Get(), mImpl->Brush(color));
}

bool IGraphicsD2D::LoadFont(const char* fontID, const char* family, bool bold) {
    if (!fontID || !family) return false;
    Face face;
    if (!mImpl->FindFace(Widen(SanitiseUTF8(family)), bold ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL, face))
        return false;
    mImpl->faces[fontID] = std::move(face);
    return true;
}

const uint8_t* IGraphicsD2D::Data() { return mImpl->Pixels(); }

int IGraphicsD2D::Stride() const { return mImpl->width * 4; }

IColor IGraphicsD2D::GetPixel(int x, int y) {
    if (x < 0 || y < 0 || x >= mImpl->width || y >= mImpl->height) return IColor(0, 0, 0, 0);
    const uint8_t* data = Data();
    if (!data) return IColor(0, 0, 0, 0);
    uint32_t p;
    std::memcpy(&p, data + static_cast<size_t>(y) * static_cast<size_t>(Stride()) + static_cast<size_t>(x) * 4, 4);
    const int a = static_cast<int>(p >> 24);
    if (a == 0) return IColor(0, 0, 0, 0);
    auto unpremultiply = [a](uint32_t c) { return static_cast<int>(((c & 0xff) * 255 + a / 2) / a); };
    return IColor(a, unpremultiply(p >> 16), unpremultiply(p >> 8), unpremultiply(p));
}

namespace {

// The PNG file's bytes for straight-alpha BGRA rows, through WIC's encoder.
bool EncodePNG(IWICImagingFactory* wic, const std::vector<uint8_t>& bgra, int width, int height,
               std::vector<uint8_t>& out) {
    ComPtr<IStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf())) ||
        FAILED(wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.GetAddressOf())) ||
        FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.GetAddressOf(), options.GetAddressOf())) ||
        FAILED(frame->Initialize(options.Get())) ||
        FAILED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))))
        return false;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    if (FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) return false;
    const UINT stride = static_cast<UINT>(width) * 4;
    if (FAILED(frame->WritePixels(static_cast<UINT>(height), stride, static_cast<UINT>(bgra.size()),
                                  const_cast<BYTE*>(bgra.data()))) ||
        FAILED(frame->Commit()) || FAILED(encoder->Commit()))
        return false;
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart > (1ull << 31)) return false;
    out.resize(static_cast<size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER zero{};
    ULONG read = 0;
    return SUCCEEDED(stream->Seek(zero, STREAM_SEEK_SET, nullptr)) &&
           SUCCEEDED(stream->Read(out.data(), static_cast<ULONG>(out.size()), &read)) && read == out.size();
}

// Writes `bytes` to a fresh file beside `path` (so that the final move stays on one
// volume), then moves it over `path`.
bool WriteFileAtomically(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    static std::atomic<unsigned> counter{0};
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = path + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
        file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written > 0;
        done += written;
    }
    ok = FlushFileBuffers(file) && ok;
    ok = CloseHandle(file) && ok;
    ok = ok && MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

}  // namespace

bool IGraphicsD2D::WritePNG(const std::string& path) {
    const uint8_t* data = Data();
    const std::wstring widePath = Widen(SanitiseUTF8(path.c_str()));
    if (!data || !mImpl->wic || widePath.empty()) return false;
    // PNG holds straight alpha.
    std::vector<uint8_t> straight(data, data + mImpl->pixels.size());
    for (size_t i = 0; i < straight.size(); i += 4) {
        const unsigned a = straight[i + 3];
        if (a == 0 || a == 255) continue;
        for (size_t c = 0; c < 3; ++c) straight[i + c] = static_cast<uint8_t>((straight[i + c] * 255u + a / 2) / a);
    }
    std::vector<uint8_t> png;
    return EncodePNG(mImpl->wic.Get(), straight, mImpl->width, mImpl->height, png) &&
           WriteFileAtomically(widePath, png);
}

}  // namespace iplug::igraphics
