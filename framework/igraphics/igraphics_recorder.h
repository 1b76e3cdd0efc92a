// The recording back-end: draws nothing and keeps every call with its arguments, in order,
// so that tests can ask what was drawn where.
#pragma once

#include <string>
#include <vector>

#include "framework/igraphics/igraphics.h"

namespace iplug::igraphics {

struct IVec2 {
    float x = 0, y = 0;
    friend constexpr bool operator==(const IVec2&, const IVec2&) = default;
};

enum class ERecordKind {
    FillRect,
    DrawLine,
    DrawArc,
    FillTriangle,
    DrawText,
    PathFill,
    LoadSVG,
    DrawSVG,
    OpenURL,
    PopupMenu,
    LoadFont,
};

// One call. Only the fields named for its kind are set; the rest keep their defaults.
struct DrawRecord {
    ERecordKind kind = ERecordKind::FillRect;
    // FillRect, DrawLine, DrawArc, FillTriangle, PathFill
    IColor color;
    // DrawLine: the two ends; FillTriangle: the corners; DrawArc: the centre;
    // PathFill: every point of every subpath in call order (PathClose adds none).
    std::vector<IVec2> points;
    int subpaths = 0;                          // PathFill: number of PathMoveTo calls
    float radius = 0, angle1 = 0, angle2 = 0;  // DrawArc, angles as passed
    float thickness = 0;                       // DrawLine, DrawArc
    IRECT rect;                                // FillRect, DrawText, DrawSVG, PopupMenu
    // DrawText: the string (malformed UTF-8 replaced); LoadSVG, DrawSVG: the picture's
    // name ("" for an invalid handle); OpenURL: the address; LoadFont: the font id.
    std::string text;
    IText style;                  // DrawText
    std::string family;           // LoadFont
    bool bold = false;            // LoadFont
    bool valid = false;           // LoadSVG: whether a handle was given
    IControl* control = nullptr;  // PopupMenu
    IPopupMenu* menu = nullptr;   // PopupMenu
};

class IGraphicsRecorder final : public IGraphics {
public:
    IGraphicsRecorder(int width, int height, int fps = 60) : IGraphics(width, height, fps) {}

    void FillRect(const IColor& color, const IRECT& bounds) override;
    void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, float thickness = 1.f) override;
    void DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2, float thickness = 1.f) override;
    void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3) override;
    void DrawText(const IText& text, const char* str, const IRECT& bounds) override;
    // 0.5 x size per code point: crude, but fixed, so layouts built on it are repeatable.
    float MeasureText(const IText& text, const char* str) override;
    // Path building is not recorded by itself; PathFill records the polygon it fills.
    void PathClear() override;
    void PathMoveTo(float x, float y) override;
    void PathLineTo(float x, float y) override;
    void PathClose() override;
    void PathFill(const IColor& color) override;
    // Anything non-empty that holds an <svg element counts as a picture.
    ISVG LoadSVG(const char* name, const void* data, int dataSize, const char* units = "px", float dpi = 72.f) override;
    void DrawSVG(const ISVG& svg, const IRECT& bounds) override;
    // Records the address; never starts a browser. Returns whether the address would be opened.
    bool OpenURL(const char* url) override;
    void CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int initialIdx = 0) override;
    bool LoadFont(const char* fontID, const char* family, bool bold) override;

    const std::vector<DrawRecord>& Records() const { return mRecords; }
    std::vector<DrawRecord> OfKind(ERecordKind kind) const;
    // DrawText records whose string is exactly `text`, or contains `part`.
    std::vector<DrawRecord> FindText(const std::string& text) const;
    std::vector<DrawRecord> FindTextContaining(const std::string& part) const;
    // Forgets the records (say, between two frames); the path being built is kept.
    void ClearRecords() { mRecords.clear(); }

private:
    DrawRecord& Add(ERecordKind kind);

    std::vector<DrawRecord> mRecords;
    std::vector<IVec2> mPath;
    int mSubpaths = 0;
};

}  // namespace iplug::igraphics
