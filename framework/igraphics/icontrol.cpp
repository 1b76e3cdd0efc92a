/*
 * Gives pointer and menu events defaults that do nothing, so a control overrides just what it
 * needs; one that leaves IsDirty alone is drawn every frame.
 */
#include "framework/igraphics/icontrol.h"

namespace iplug::igraphics {

void IControl::OnMouseDown(float, float, const IMouseMod&) {}
void IControl::OnMouseUp(float, float, const IMouseMod&) {}
void IControl::OnMouseDrag(float, float, float, float, const IMouseMod&) {}
void IControl::OnMouseDblClick(float x, float y, const IMouseMod& mod) { OnMouseDown(x, y, mod); }
void IControl::OnMouseWheel(float, float, const IMouseMod&, float) {}
void IControl::OnPopupMenuSelection(IPopupMenu*, int) {}
bool IControl::IsDirty() { return true; }

}  // namespace iplug::igraphics
