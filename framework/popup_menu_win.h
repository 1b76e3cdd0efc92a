// Our popup menu as a native Windows menu, and TrackPopupMenu's answer back as our index.
// Apart from the modal call, so that both directions can be checked without a user.
#pragma once

#include "framework/win32.h"

#include "framework/igraphics/ipopupmenu.h"

namespace iplug {

// A popup menu with item i of `menu` under the command i + 1 (0 is TrackPopupMenu's
// "nothing chosen"): titles and disabled items greyed, separators as separators, text
// shown literally ('&' marks no access key). The caller destroys it (DestroyMenu).
HMENU CreateNativeMenu(const igraphics::IPopupMenu& menu);

// The index of the item TrackPopupMenu's `command` stands for, or -1 for dismissal and for
// anything that is no choosable item of `menu`.
int MenuIndexForCommand(const igraphics::IPopupMenu& menu, UINT_PTR command);

}  // namespace iplug
