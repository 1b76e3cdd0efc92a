/*
 * Turns drawing calls into DrawRecord entries appended to one list, so list order is call order.
 * Path calls are the exception: they gather points and a subpath count until PathFill moves both
 * into a single record. Failed loads and refused addresses are recorded as well. The query methods
 * copy the matching records out in that same order.
 */
#include "framework/igraphics/igraphics_recorder.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "framework/igraphics/open_url.h"
#include "framework/igraphics/utf8.h"

namespace iplug::igraphics {

// The reference points into mRecords and may dangle after the next Add, so callers fill it at
// once.
DrawRecord& IGraphicsRecorder::Add(ERecordKind kind) {
    DrawRecord& r = mRecords.emplace_back();
    r.kind = kind;
    return r;
}

void IGraphicsRecorder::FillRect(const IColor& color, const IRECT& bounds) {
    DrawRecord& r = Add(ERecordKind::FillRect);
    r.color = color;
    r.rect = bounds;
}

void IGraphicsRecorder::DrawLine(const IColor& color, float x1, float y1, float x2, float y2, float thickness) {
    DrawRecord& r = Add(ERecordKind::DrawLine);
    r.color = color;
    r.points = {{x1, y1}, {x2, y2}};
    r.thickness = thickness;
}

void IGraphicsRecorder::DrawArc(const IColor& color, float cx, float cy, float radius, float a1, float a2,
                                float thickness) {
    DrawRecord& r = Add(ERecordKind::DrawArc);
    r.color = color;
    r.points = {{cx, cy}};
    r.radius = radius;
    r.angle1 = a1;
    r.angle2 = a2;
    r.thickness = thickness;
}

void IGraphicsRecorder::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3) {
    DrawRecord& r = Add(ERecordKind::FillTriangle);
    r.color = color;
    r.points = {{x1, y1}, {x2, y2}, {x3, y3}};
}

void IGraphicsRecorder::DrawText(const IText& text, const char* str, const IRECT& bounds) {
    DrawRecord& r = Add(ERecordKind::DrawText);
    r.style = text;
    // The record holds the repaired string, so FindText has to be given that form rather than the
    // raw bytes.
    r.text = SanitiseUTF8(str);
    r.rect = bounds;
}

float IGraphicsRecorder::MeasureText(const IText& text, const char* str) {
    // Counting code points, not bytes, gives a two-byte character the width of one: three
    // characters at size 14 give 0.5 * 14 * 3 = 21.
    return 0.5f * text.mSize * static_cast<float>(CountCodePoints(SanitiseUTF8(str)));
}

void IGraphicsRecorder::PathClear() {
    mPath.clear();
    mSubpaths = 0;
}

void IGraphicsRecorder::PathMoveTo(float x, float y) {
    mPath.push_back({x, y});
    ++mSubpaths;
}

void IGraphicsRecorder::PathLineTo(float x, float y) { mPath.push_back({x, y}); }

void IGraphicsRecorder::PathClose() {}

void IGraphicsRecorder::PathFill(const IColor& color) {
    DrawRecord& r = Add(ERecordKind::PathFill);
    r.color = color;
    r.points = std::move(mPath);
    // Read before PathClear zeroes it; PathClear also brings the moved-from mPath back to a known
    // empty state.
    r.subpaths = mSubpaths;
    PathClear();
}

ISVG IGraphicsRecorder::LoadSVG(const char* name, const void* data, int dataSize, const char*, float) {
    // Added before the checks, so a refused load still leaves a record, with valid false.
    DrawRecord& r = Add(ERecordKind::LoadSVG);
    r.text = name ? name : "";
    if (data == nullptr || dataSize <= 0) return {};
    const std::string_view doc(static_cast<const char*>(data), static_cast<size_t>(dataSize));
    if (doc.find("<svg") == std::string_view::npos) return {};
    r.valid = true;
    // The dummy int only makes the handle non-null, which is what IsValid tests; the size is left
    // at 0.
    return ISVG(std::make_shared<int>(0), r.text, 0, 0);
}

void IGraphicsRecorder::DrawSVG(const ISVG& svg, const IRECT& bounds) {
    DrawRecord& r = Add(ERecordKind::DrawSVG);
    r.text = svg.IsValid() ? svg.Name() : "";
    r.rect = bounds;
}

bool IGraphicsRecorder::OpenURL(const char* url) {
    Add(ERecordKind::OpenURL).text = url ? url : "";
    // Only builds the launcher's arguments and starts nothing; a null address gives an empty list
    // and so false.
    return !OpenURLArguments(url).empty();
}

void IGraphicsRecorder::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int initialIdx) {
    DrawRecord& r = Add(ERecordKind::PopupMenu);
    // Pointers to the caller's objects, not copies: follow them only while the control and the
    // menu still exist.
    r.control = &control;
    r.menu = &menu;
    r.rect = bounds;
    IGraphics::CreatePopupMenu(control, menu, bounds, initialIdx);
}

bool IGraphicsRecorder::LoadFont(const char* fontID, const char* family, bool bold) {
    DrawRecord& r = Add(ERecordKind::LoadFont);
    r.text = fontID ? fontID : "";
    r.family = family ? family : "";
    r.bold = bold;
    return true;
}

std::vector<DrawRecord> IGraphicsRecorder::OfKind(ERecordKind kind) const {
    std::vector<DrawRecord> out;
    std::copy_if(mRecords.begin(), mRecords.end(), std::back_inserter(out),
                 [kind](const DrawRecord& r) { return r.kind == kind; });
    return out;
}

std::vector<DrawRecord> IGraphicsRecorder::FindText(const std::string& text) const {
    std::vector<DrawRecord> out;
    std::copy_if(mRecords.begin(), mRecords.end(), std::back_inserter(out),
                 [&](const DrawRecord& r) { return r.kind == ERecordKind::DrawText && r.text == text; });
    return out;
}

// An empty part matches every DrawText record, as find then returns 0.
std::vector<DrawRecord> IGraphicsRecorder::FindTextContaining(const std::string& part) const {
    std::vector<DrawRecord> out;
    std::copy_if(mRecords.begin(), mRecords.end(), std::back_inserter(out), [&](const DrawRecord& r) {
        return r.kind == ERecordKind::DrawText && r.text.find(part) != std::string::npos;
    });
    return out;
}

}  // namespace iplug::igraphics
