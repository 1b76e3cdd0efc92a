/*
 * Implements the drawing operations with Cairo, on a pixel surface or on an SVG document collected
 * in memory. Impl holds the surface, the context drawing on it and the loaded fonts; whenever a
 * context is created, SetUpContext must give it the scale, origin and font options again. Shapes
 * are checked for finite numbers and then drawn through Context(), which replaces a context that
 * has failed. Pixels can be read or saved as PNG between frames, whereas saving the SVG finishes
 * its surface and so can be done only once.
 */
#include "framework/igraphics/igraphics_cairo.h"

#include <cairo-ft.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "framework/igraphics/utf8.h"

namespace iplug::igraphics {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One recorded path step. Close has no point of its own; its coordinates are stored as 0 and not
// used.
struct PathOp {
    enum Kind { Move, Line, Close } kind;
    double x, y;
};

void SetColor(cairo_t* cr, const IColor& c) {
    // Cairo expects channels from 0 to 1 with colour not multiplied by alpha, so the 0 to 255
    // values are only divided.
    cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
}

bool Finite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// Writes all of `data` to the file descriptor behind `closure`.
cairo_status_t WriteToFd(void* closure, const unsigned char* data, unsigned int length) {
    const int fd = *static_cast<int*>(closure);
    while (length > 0) {
        // write may accept fewer bytes than asked, so the loop advances by what was taken and
        // tries again with the rest.
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, since repeating a write that makes no progress could loop
        // forever.
        if (n <= 0) return CAIRO_STATUS_WRITE_ERROR;
        data += n;
        length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

// Opens a fresh file beside `path` (so the final rename stays on one file system).
// Created with 0666 so that the umask, not this code, decides the permissions.
int OpenTempBeside(const std::string& path, std::string& tempPath) {
    // Shared by all threads, so two saves running at once in this process get different names; the
    // process id separates other processes.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        // O_EXCL makes an existing name fail with EEXIST rather than open a file that belongs to
        // someone else.
        const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name is worth another attempt. Any other error, such as a missing
        // directory, would repeat, so -1 is returned at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes `data` to a fresh file beside `path`, then renames it over `path`.
bool WriteFileAtomically(const std::string& path, const std::string& data) {
    std::string tempPath;
    int fd = OpenTempBeside(path, tempPath);
    if (fd < 0) return false;
    bool ok = WriteToFd(&fd, reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<unsigned int>(data.size())) == CAIRO_STATUS_SUCCESS;
    // The call stands left of && so that it runs even after a failed write; the same holds for
    // close below, which would otherwise leak the descriptor. Syncing comes before the rename so
    // that the final name is not given to data still unwritten.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    // The rename replaces the target in one step: a reader finds either the old file or the
    // complete new one.
    ok = ok && std::rename(tempPath.c_str(), path.c_str()) == 0;
    // After a failure only the temporary file is removed, and whatever was at `path` stays as it
    // was.
    if (!ok) unlink(tempPath.c_str());
    return ok;
}

// Cairo calls this with each piece of the SVG document; the closure is Impl's `svg` string, which
// must therefore outlive the surface.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

struct IGraphicsCairo::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    cairo_font_options_t* fontOptions = nullptr;
    std::map<std::string, cairo_font_face_t*> fonts;
    cairo_font_face_t* fallbackFont = nullptr;
    std::vector<PathOp> path;
    const ECairoSurface kind;
    std::string svg;  // the SVG surface's document, filled when it is finished
    bool finished = false;

    // Kept here, with the origin, because a new context starts without any transformation and
    // SetUpContext has to apply them again.
    double scale = 1;
    double originX = 0, originY = 0;  // where the drawing starts, in pixels

    Impl(int w, int h, ECairoSurface k) : kind(k) {
        surface = MakeSurface(w, h);
        cr = cairo_create(surface);
        fontOptions = cairo_font_options_create();
        cairo_font_options_set_antialias(fontOptions, CAIRO_ANTIALIAS_GRAY);
        // Unhinted advances: a text measures the same wherever it is drawn.
        cairo_font_options_set_hint_metrics(fontOptions, CAIRO_HINT_METRICS_OFF);
        // Used for text whose font name has not been loaded, so it is still drawn.
        fallbackFont = cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        SetUpContext();
    }

    // The body runs before the members are destroyed, so `svg` still exists if destroying an
    // unfinished SVG surface makes Cairo write its remaining output.
    ~Impl() {
        for (auto& [id, face] : fonts) cairo_font_face_destroy(face);
        cairo_font_face_destroy(fallbackFont);
        cairo_font_options_destroy(fontOptions);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    cairo_surface_t* MakeSurface(int w, int h) {
        if (kind == ECairoSurface::SVG) {
            svg.clear();
            cairo_surface_t* made = cairo_svg_surface_create_for_stream(AppendToString, &svg, w, h);
            // Unitless sizes: one user unit per pixel, as the pixel surface draws.
            cairo_svg_surface_set_document_unit(made, CAIRO_SVG_UNIT_USER);
            return made;
        }
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }

    bool Resize(int w, int h, double newScale, double newOriginX, double newOriginY) {
        // After WriteSVG the document is closed, and a new surface would start another one.
        if (finished) return false;
        cairo_surface_t* made = MakeSurface(w, h);
        // Cairo returns an object in an error state rather than null, so the status is what tells.
        // The old surface is still untouched here, which lets a failure leave drawing as it was.
        if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(made);
            return false;
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        surface = made;
        scale = newScale;
        originX = newOriginX;
        originY = newOriginY;
        // The new surface starts empty and nothing is copied over; the caller has to redraw
        // everything.
        cr = cairo_create(surface);
        SetUpContext();
        return true;
    }

    void SetUpContext() {
        // Everything, text included, is drawn in design pixels through the scale: at 1 the
        // context is left exactly as it was before there was a scale.
        if (originX != 0 || originY != 0) cairo_translate(cr, originX, originY);
        // Translating before scaling keeps the origin in device pixels: with origin 5 and scale 2,
        // x = 10 lands on 5 + 20 = 25. In the other order it would land on 30.
        if (scale != 1) cairo_scale(cr, scale, scale);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_font_options(cr, fontOptions);
    }

    // A context that met an error ignores everything after it; one bad call must not
    // blank every later frame, so start a fresh one.
    cairo_t* Context() {
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            cairo_destroy(cr);
            cr = cairo_create(surface);
            SetUpContext();
        }
        return cr;
    }

    // Selects the style's face and size; false when the size cannot be drawn.
    bool SelectFont(const IText& text) {
        if (!std::isfinite(text.mSize) || text.mSize <= 0) return false;
        const auto it = fonts.find(text.mFont);
        // Fetched before the face and size are set, because a replaced context would lose both.
        cairo_t* c = Context();
        cairo_set_font_face(c, it != fonts.end() ? it->second : fallbackFont);
        cairo_set_font_size(c, text.mSize);
        return true;
    }

    // Needs SelectFont first, and uses `cr` directly because a fresh context would not have the
    // selected font. The advance, unlike the ink width, counts trailing spaces.
    double Advance(const std::string& utf8) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, utf8.c_str(), &extents);
        return extents.x_advance;
    }
};

// Width() and Height() are used instead of the arguments because the base class has already raised
// them to at least 1.
IGraphicsCairo::IGraphicsCairo(int width, int height, int fps, ECairoSurface kind)
    : IGraphics(width, height, fps), mImpl(std::make_unique<Impl>(Width(), Height(), kind)) {}

IGraphicsCairo::~IGraphicsCairo() = default;

bool IGraphicsCairo::ResizeSurface(int pixelWidth, int pixelHeight, float scale, float originX, float originY) {
    return mImpl->Resize(pixelWidth, pixelHeight, scale, originX, originY);
}

void IGraphicsCairo::FillRect(const IColor& color, const IRECT& r) {
    if (!Finite({r.L, r.T, r.R, r.B})) return;
    cairo_t* cr = mImpl->Context();
    cairo_new_path(cr);
    cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
    SetColor(cr, color);
    cairo_fill(cr);
}

void IGraphicsCairo::DrawLine(const IColor& color, float x1, float y1, float x2, float y2, float thickness) {
    if (!Finite({x1, y1, x2, y2, thickness}) || thickness <= 0) return;
    cairo_t* cr = mImpl->Context();
    cairo_new_path(cr);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_set_line_width(cr, thickness);
    SetColor(cr, color);
    cairo_stroke(cr);
}

void IGraphicsCairo::DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2, float thickness) {
    if (!Finite({cx, cy, r, a1, a2, thickness}) || r <= 0 || thickness <= 0) return;
    cairo_t* cr = mImpl->Context();
    // Cairo measures from three o'clock; both grow clockwise on a y-down surface.
    const double start = (a1 - 90.0) * kPi / 180.0, end = (a2 - 90.0) * kPi / 180.0;
    cairo_new_path(cr);
    // cairo_arc adds full turns to an end that lies below the start, so an arc from 10 to 9
    // degrees would become one of 359. The negative form goes back the single degree.
    if (end >= start)
        cairo_arc(cr, cx, cy, r, start, end);
    else
        cairo_arc_negative(cr, cx, cy, r, start, end);
    cairo_set_line_width(cr, thickness);
    SetColor(cr, color);
    cairo_stroke(cr);
}

void IGraphicsCairo::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3) {
    if (!Finite({x1, y1, x2, y2, x3, y3})) return;
    cairo_t* cr = mImpl->Context();
    cairo_new_path(cr);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_line_to(cr, x3, y3);
    cairo_close_path(cr);
    SetColor(cr, color);
    cairo_fill(cr);
}

void IGraphicsCairo::DrawText(const IText& text, const char* str, const IRECT& r) {
    if (!Finite({r.L, r.T, r.R, r.B}) || !mImpl->SelectFont(text)) return;
    const std::string utf8 = SanitiseUTF8(str);
    if (utf8.empty()) return;
    // Not Context(), for the font was selected on this very context just above.
    cairo_t* cr = mImpl->cr;
    const double width = mImpl->Advance(utf8);
    // For a box from 100 to 200 and a text 40 wide, x is 100, or 130 when centred, or 160 at the
    // far side. Nothing is clipped: a centred text 140 wide starts at 80.
    double x = r.L;
    if (text.mAlign == EAlign::Center) x = r.L + (r.W() - width) / 2;
    if (text.mAlign == EAlign::Far) x = r.R - width;
    // Centred on the font's ascent and descent, not on this string's ink, so that texts
    // side by side share a baseline.
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    // With ascent 12, descent 4 and a box from 0 to 20, the baseline is 10 + 4 = 14, so the font's
    // height fills 2 to 18, evenly placed.
    const double baseline = (r.T + r.B) / 2.0 + (font.ascent - font.descent) / 2.0;
    cairo_new_path(cr);
    cairo_move_to(cr, x, baseline);
    SetColor(cr, text.mFGColor);
    cairo_show_text(cr, utf8.c_str());
    // Showing text leaves a current point at its end; dropping it keeps it out of whatever is
    // drawn next.
    cairo_new_path(cr);
}

float IGraphicsCairo::MeasureText(const IText& text, const char* str) {
    // A size that cannot be drawn measures 0, matching DrawText, which draws nothing for it.
    if (!mImpl->SelectFont(text)) return 0;
    return static_cast<float>(mImpl->Advance(SanitiseUTF8(str)));
}

void IGraphicsCairo::PathClear() { mImpl->path.clear(); }
void IGraphicsCairo::PathMoveTo(float x, float y) { mImpl->path.push_back({PathOp::Move, x, y}); }
void IGraphicsCairo::PathLineTo(float x, float y) { mImpl->path.push_back({PathOp::Line, x, y}); }
void IGraphicsCairo::PathClose() { mImpl->path.push_back({PathOp::Close, 0, 0}); }

void IGraphicsCairo::PathFill(const IColor& color) {
    // Kept apart from Cairo's own path so that other drawing between the path calls
    // cannot disturb it.
    std::vector<PathOp> path;
    // The swap empties the stored path on every way out, including the early return, so the next
    // path starts clean.
    path.swap(mImpl->path);
    cairo_t* cr = mImpl->Context();
    cairo_new_path(cr);
    for (const PathOp& op : path) {
        // One point that is not finite drops the whole path, since leaving out just that point
        // would fill a different shape.
        if (op.kind != PathOp::Close && !(std::isfinite(op.x) && std::isfinite(op.y))) {
            cairo_new_path(cr);
            return;
        }
        switch (op.kind) {
            case PathOp::Move: cairo_move_to(cr, op.x, op.y); break;
            case PathOp::Line: cairo_line_to(cr, op.x, op.y); break;
            case PathOp::Close: cairo_close_path(cr); break;
        }
    }
    SetColor(cr, color);
    cairo_fill(cr);
}

bool IGraphicsCairo::LoadFont(const char* fontID, const char* family, bool bold) {
    if (!fontID || !family) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // The system's substitutions are what turn a missing family into a metric-compatible one.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    // Fontconfig expects this and the substitution above to be done before a match is asked for.
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Gives the closest face the system has, so a family that is not installed usually still
    // yields one.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);  // the face keeps its own reference
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        return false;
    }
    auto [it, inserted] = mImpl->fonts.try_emplace(fontID, face);
    if (!inserted) {
        // try_emplace left the existing entry alone, so the old face is released before the new
        // one takes its place. A context that still has the old face selected holds its own
        // reference.
        cairo_font_face_destroy(it->second);
        it->second = face;
    }
    return true;
}

const uint8_t* IGraphicsCairo::Data() {
    if (mImpl->kind != ECairoSurface::Pixels) return nullptr;
    // Cairo may hold back drawing; flushing brings the pixels up to date before they are read. The
    // pointer lasts only until the surface is replaced by a resize.
    cairo_surface_flush(mImpl->surface);
    return cairo_image_surface_get_data(mImpl->surface);
}

int IGraphicsCairo::Stride() const {
    return mImpl->kind == ECairoSurface::Pixels ? cairo_image_surface_get_stride(mImpl->surface) : 0;
}

IColor IGraphicsCairo::GetPixel(int x, int y) {
    // x and y are surface pixels, not design pixels. Points outside, and any point of an SVG
    // surface, read as transparent.
    if (x < 0 || y < 0 || x >= PixelWidth() || y >= PixelHeight() || !Data()) return IColor(0, 0, 0, 0);
    const uint8_t* row = Data() + static_cast<size_t>(y) * static_cast<size_t>(Stride());
    // ARGB32 is a 32-bit number in the machine's byte order with alpha on top, so it is read whole
    // and shifted rather than taken byte by byte.
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    const int a = static_cast<int>(p >> 24);
    if (a == 0) return IColor(0, 0, 0, 0);
    // Cairo stores colour multiplied by alpha; this divides it out, rounding to nearest. Alpha 128
    // with a stored 64 gives (16320 + 64) / 128 = 128. Alpha 0 has returned above, so there is no
    // division by zero.
    auto unpremultiply = [a](uint32_t c) { return static_cast<int>(((c & 0xff) * 255 + a / 2) / a); };
    return IColor(a, unpremultiply(p >> 16), unpremultiply(p >> 8), unpremultiply(p));
}

bool IGraphicsCairo::WritePNG(const std::string& path) {
    if (mImpl->kind != ECairoSurface::Pixels) return false;
    std::string tempPath;
    int fd = OpenTempBeside(path, tempPath);
    if (fd < 0) return false;
    cairo_surface_flush(mImpl->surface);
    // The PNG is streamed straight into the temporary file, with the same sync, close and rename
    // order as WriteFileAtomically.
    bool ok = cairo_surface_write_to_png_stream(mImpl->surface, WriteToFd, &fd) == CAIRO_STATUS_SUCCESS;
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) unlink(tempPath.c_str());
    return ok;
}

bool IGraphicsCairo::WriteSVG(const std::string& path) {
    if (mImpl->kind != ECairoSurface::SVG || mImpl->finished) return false;
    // Set before the outcome is known, because finishing cannot be undone: even after a failure, a
    // second call or a resize is refused.
    mImpl->finished = true;
    // Makes Cairo send the rest of the document through AppendToString; before this, `svg` is
    // incomplete.
    cairo_surface_finish(mImpl->surface);
    if (cairo_surface_status(mImpl->surface) != CAIRO_STATUS_SUCCESS) return false;
    return WriteFileAtomically(path, mImpl->svg);
}

}  // namespace iplug::igraphics
