// The base of everything drawn in and receiving pointer input from an IGraphics.
#pragma once

#include <string>

#include "framework/igraphics/igraphics_types.h"

namespace iplug::igraphics {

class IGraphics;
class IPopupMenu;

class IControl {
public:
    explicit IControl(const IRECT& bounds) : mRECT(bounds) {}
    virtual ~IControl() = default;
    IControl(const IControl&) = delete;
    IControl& operator=(const IControl&) = delete;

    // The overridable operations, in their slot order. Pointer positions are design pixels
    // (the graphics' draw scale divided out).
    virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
    virtual void OnMouseUp(float x, float y, const IMouseMod& mod);
    virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
    // Controls that do not tell presses apart see a double press as another press.
    virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
    // d: the turn in notches, positive forward.
    virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
    // The result of a menu this control asked for: the menu with its chosen index, or
    // nullptr (and -1) when it was dismissed.
    virtual void OnPopupMenuSelection(IPopupMenu* pSelectedMenu, int valIdx);
    virtual void Draw(IGraphics& g) = 0;
    // The text typed into a field this control opened, on Enter. False refuses it: the field
    // stays open with the text and flashes.
    virtual bool OnTextEntryCompletion(const std::string& /*text*/) { return true; }
    // The plug-in parameter shown at the point, or -1: what a host asks for its own menu.
    virtual int GetParamIdxAt(float /*x*/, float /*y*/) const { return -1; }
    // Asked before every frame; a control that answers false is not drawn.
    virtual bool IsDirty();

    const IRECT& GetRECT() const { return mRECT; }
    // The graphics this control is attached to, nullptr before attachment.
    IGraphics* GetUI() const { return mGraphics; }

private:
    friend class IGraphics;
    IRECT mRECT;
    IGraphics* mGraphics = nullptr;
};

}  // namespace iplug::igraphics
