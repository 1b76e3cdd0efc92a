// windows.h for our Windows sources that also see the drawing layer: windows.h makes
// DrawText a macro (DrawTextA/W) that would rename IGraphics::DrawText in one file and not
// in another. Code that wants the Win32 function calls DrawTextW by name.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max stay functions
#endif
#include <windows.h>
#undef DrawText
