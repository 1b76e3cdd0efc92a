// The editor window on Windows: a child of the host's window, redrawn from a timer of its
// own on the host's UI thread, its pixels presented with GDI.
#include "framework/win32.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "framework/editor_window.h"
#include "framework/igraphics/igraphics_d2d.h"
#include "framework/popup_menu_win.h"

namespace iplug {

using igraphics::IGraphics;
using igraphics::IMouseMod;

namespace {

constexpr UINT_PTR kRedrawTimer = 1;

// What the drawing back-end drew: 32-bit premultiplied BGRA rows, top-down, `stride` bytes
// apart. No data: the back-end has no pixels to show.
struct Pixels {
    const uint8_t* data = nullptr;
    int stride = 0;
};

Pixels PixelsOf(IGraphics& g) {
    auto* d2d = dynamic_cast<igraphics::IGraphicsD2D*>(&g);
    if (!d2d) return {};
    const uint8_t* data = d2d->Data();  // ends the frame's drawing first
    return {data, d2d->Stride()};
}

// The module this code is linked into: its window class is its own, so that two modules
// (two builds, or a copy of the bundle) never share a window procedure.
HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

std::wstring ClassName() { return L"OrvelEditorWindow-" + std::to_wstring(reinterpret_cast<uintptr_t>(ThisModule())); }

// The class is registered while any editor window of this module exists and unregistered
// with the last one, so that unloading the module leaves no class behind.
std::mutex gClassMutex;
int gClassUsers = 0;

bool AcquireClass(WNDPROC proc) {
    std::lock_guard lock(gClassMutex);
    if (gClassUsers == 0) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = 0;  // no CS_DBLCLKS: the editor times double presses itself
        wc.lpfnWndProc = proc;
        wc.hInstance = ThisModule();
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        const std::wstring name = ClassName();
        wc.lpszClassName = name.c_str();
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    }
    ++gClassUsers;
    return true;
}

void ReleaseClass() {
    std::lock_guard lock(gClassMutex);
    if (--gClassUsers == 0) UnregisterClassW(ClassName().c_str(), ThisModule());
}

IMouseMod ModFromKeys(WPARAM keys, bool left = false, bool right = false) {
    IMouseMod mod;
    mod.L = left || (keys & MK_LBUTTON);
    mod.R = right || (keys & MK_RBUTTON);
    mod.S = keys & MK_SHIFT;
    mod.C = keys & MK_CONTROL;
    mod.A = GetKeyState(VK_MENU) < 0;
    return mod;
}

int X(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
int Y(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

// The DPI the editor is designed at: one design pixel per screen pixel.
constexpr UINT kDesignDpi = 96;

// Sent to a child after its parent moved to a screen of another DPI (Windows 10 1703 on).
constexpr UINT kDpiChangedAfterParent = 0x02E3;

// The per-window DPI functions exist from Windows 10 on: looked up, with the screen's DPI
// as the answer on older systems.
UINT DpiOf(HWND window) {
    static const auto forWindow =
        reinterpret_cast<UINT(WINAPI*)(HWND)>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow"));
    static const auto forSystem =
        reinterpret_cast<UINT(WINAPI*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem"));
    UINT dpi = 0;
    if (window && forWindow) dpi = forWindow(window);
    if (!dpi && forSystem) dpi = forSystem();
    if (!dpi) {
        HDC screen = GetDC(nullptr);
        dpi = screen ? static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX)) : 0;
        if (screen) ReleaseDC(nullptr, screen);
    }
    return dpi ? dpi : kDesignDpi;
}

float ScaleOfDpi(UINT dpi) { return static_cast<float>(dpi) / kDesignDpi; }

class Win32EditorWindow final : public EditorWindow {
    using Clock = std::chrono::steady_clock;

public:
    Win32EditorWindow(IGraphics& g) : mGraphics(g) {}

    bool Open(HWND parent) {
        if (!AcquireClass(&WindowProc)) return false;
        mOwnsClass = true;
        mGraphics.Draw();  // the first picture is there before the first paint
        mWindow = CreateWindowExW(0, ClassName().c_str(), L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                  mGraphics.PixelWidth(), mGraphics.PixelHeight(), parent, nullptr, ThisModule(), this);
        if (!mWindow) return false;
        // Timers fire on the system's clock tick (15.6 ms unless a program asked for finer):
        // a timer of one frame period would fire every other tick, at half the rate. So it
        // ticks at half a period and a frame is drawn when one is due.
        mFramePeriod = std::chrono::microseconds(1000000 / std::max(1, mGraphics.FPS()));
        mNextFrame = Clock::now();
        const auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(mFramePeriod / 2).count();
        SetTimer(mWindow, kRedrawTimer, static_cast<UINT>(std::max<long long>(USER_TIMER_MINIMUM, tick)), nullptr);
        return true;
    }

    ~Win32EditorWindow() override {
        *mAlive = false;
        // Closed mid-drag: the gesture ends (the graphics outlives its window).
        if (mPressed) EndPress(ModFromKeys(0, mPressed == MK_LBUTTON, mPressed == MK_RBUTTON));
        if (mInMenu) EndMenu();  // removed from inside the menu's loop: close it; it returns to nobody
        if (mWindow) {
            KillTimer(mWindow, kRedrawTimer);
            SetWindowLongPtrW(mWindow, GWLP_USERDATA, 0);  // no message reaches a destroyed object
            DestroyWindow(mWindow);
        }
        if (mOwnsClass) ReleaseClass();
    }

    uintptr_t NativeHandle() const override { return reinterpret_cast<uintptr_t>(mWindow); }

    void FitToGraphics() override {
        if (!mWindow) return;
        SetWindowPos(mWindow, nullptr, 0, 0, mGraphics.PixelWidth(), mGraphics.PixelHeight(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        mGraphics.Draw();
        InvalidateRect(mWindow, nullptr, FALSE);
    }

    void SetVisible(bool visible) override {
        mHidden = !visible;
        if (mWindow) ShowWindow(mWindow, visible ? SW_SHOWNA : SW_HIDE);
    }

    float ScreenScale() const override { return ScaleOfDpi(DpiOf(mWindow)); }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_NCCREATE) {
            auto* self = static_cast<Win32EditorWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<Win32EditorWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) {
            LRESULT result = 0;
            if (self->Handle(hwnd, msg, wParam, lParam, result)) return result;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    // Returns whether the message was ours; `this` may be gone afterwards (a host that
    // closes the editor from inside the menu's loop).
    bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        switch (msg) {
            case WM_TIMER:
                if (wParam != kRedrawTimer) return false;
                SyncFocus();  // a field may also open from a host's menu
                if (!mHidden && FrameDue()) {
                    const auto start = Clock::now();
                    if (mGraphics.Draw()) InvalidateRect(hwnd, nullptr, FALSE);
                    FrameWorkDone(start, false);
                }
                return true;
            case WM_PAINT: {
                const auto start = Clock::now();
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(hwnd, &ps);
                Present(dc);
                EndPaint(hwnd, &ps);
                FrameWorkDone(start, true);
                return true;
            }
            case WM_PRINTCLIENT: Present(reinterpret_cast<HDC>(wParam)); return true;
            case WM_CHAR: {
                if (!mGraphics.IsTextEntryOpen()) return false;
                using EKey = IGraphics::EKey;
                const wchar_t c = static_cast<wchar_t>(wParam);
                if (c == L'\r') {
                    mGraphics.OnTextEntryKey(EKey::kEnter);
                } else if (c == 0x1B) {
                    mGraphics.OnTextEntryKey(EKey::kEscape);
                } else if (c == 0x08) {
                    mGraphics.OnTextEntryKey(EKey::kBackspace);
                } else if (c == 0x01) {  // Ctrl+A
                    mGraphics.OnTextEntryKey(EKey::kSelectAll);
                } else if (c >= 0x20) {
                    char utf8[8] = {};
                    const int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, utf8, sizeof utf8, nullptr, nullptr);
                    if (n > 0) mGraphics.OnTextEntryKey(EKey::kText, std::string(utf8, n));
                }
                SyncFocus();
                return true;
            }
            case kDpiChangedAfterParent:
                if (mScreenScaleListener) mScreenScaleListener(ScaleOfDpi(DpiOf(hwnd)));
                return true;
            case WM_ERASEBKGND: result = 1; return true;         // every pixel is painted
            case WM_NCDESTROY: mWindow = nullptr; return false;  // destroyed with the host's window
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDOWN:
            case WM_RBUTTONDBLCLK: {
                const bool left = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK;
                if (mPressed) return true;  // the other button while one is held
                mPressed = left ? MK_LBUTTON : MK_RBUTTON;
                mLastX = mGraphics.DesignX(float(X(lParam)));
                mLastY = mGraphics.DesignY(float(Y(lParam)));
                SetCapture(hwnd);
                mGraphics.OnMouseDown(mLastX, mLastY, ModFromKeys(wParam, left, !left));
                ShowPendingMenu(hwnd, mLastX, mLastY);
                SyncFocus();
                return true;
            }
            case WM_MOUSEMOVE:
                if (!mPressed || !(wParam & mPressed)) return true;
                mLastX = mGraphics.DesignX(float(X(lParam)));
                mLastY = mGraphics.DesignY(float(Y(lParam)));
                mGraphics.OnMouseDrag(mLastX, mLastY, ModFromKeys(wParam));
                return true;
            case WM_LBUTTONUP:
            case WM_RBUTTONUP: {
                const WPARAM button = msg == WM_LBUTTONUP ? MK_LBUTTON : MK_RBUTTON;
                if (mPressed != button) return true;
                mLastX = mGraphics.DesignX(float(X(lParam)));
                mLastY = mGraphics.DesignY(float(Y(lParam)));
                EndPress(ModFromKeys(wParam, button == MK_LBUTTON, button == MK_RBUTTON));
                return true;
            }
            case WM_CAPTURECHANGED:
                // Capture taken away mid-press (a host dialogue, a menu): the gesture ends here.
                if (mPressed) EndPress(ModFromKeys(0, mPressed == MK_LBUTTON, mPressed == MK_RBUTTON));
                return true;
            case WM_MOUSEWHEEL: {
                POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};  // screen
                ScreenToClient(hwnd, &p);
                // Fine-grained wheels send parts of a notch: only whole notches turn anything.
                const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
                if ((delta > 0) != (mWheelRest > 0)) mWheelRest = 0;
                mWheelRest += delta;
                const int notches = mWheelRest / WHEEL_DELTA;
                mWheelRest -= notches * WHEEL_DELTA;
                if (notches != 0)
                    mGraphics.OnMouseWheel(mGraphics.DesignX(float(p.x)), mGraphics.DesignY(float(p.y)),
                                           ModFromKeys(GET_KEYSTATE_WPARAM(wParam)), float(notches));
                ShowPendingMenu(hwnd, mGraphics.DesignX(float(p.x)), mGraphics.DesignY(float(p.y)));
                return true;  // not passed on to the host's window
            }
            default: return false;
        }
    }

    // The keyboard while a text field is open, and back to where it was after.
    void SyncFocus() {
        const bool open = mGraphics.IsTextEntryOpen();
        if (open == mHasFocus || !mWindow) return;
        mHasFocus = open;
        if (open)
            mPreviousFocus = SetFocus(mWindow);
        else if (mPreviousFocus && IsWindow(mPreviousFocus) && GetFocus() == mWindow)
            SetFocus(mPreviousFocus);
    }

    // Window pixels to the graphics' design pixels.

    // Whether a frame is due. Due times advance by whole periods, so that the rate averages
    // the graphics' FPS whatever the tick; a quarter period early counts as on time. After
    // a stall the count starts again: no burst of frames to catch up.
    bool FrameDue() {
        const auto now = Clock::now();
        const auto early = mFramePeriod / 4;
        if (now < mNextFrame - early) return false;
        mNextFrame += mFramePeriod;
        if (mNextFrame < now - early) mNextFrame = now + mFramePeriod;
        return true;
    }

    // A frame (drawing and presenting) that takes longer than the period is followed by as
    // much time without drawing: a slow back-end never takes more than half the host's UI
    // thread, whose messages come in between.
    void FrameWorkDone(Clock::time_point start, bool frameEnds) {
        const auto now = Clock::now();
        mFrameCost += now - start;
        if (!frameEnds) return;
        mNextFrame = std::max(mNextFrame, now + mFrameCost);
        mFrameCost = {};
    }

    void EndPress(const IMouseMod& mod) {
        mPressed = 0;
        if (GetCapture() == mWindow) ReleaseCapture();  // its WM_CAPTURECHANGED finds no press
        mGraphics.OnMouseUp(mLastX, mLastY, mod);
    }

    void Present(HDC dc) {
        const Pixels pixels = PixelsOf(mGraphics);
        const int w = mGraphics.PixelWidth(), h = mGraphics.PixelHeight();
        if (!pixels.data) {
            RECT all{0, 0, w, h};
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return;
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = pixels.stride / 4;  // rows may be padded beyond the width
        info.bmiHeader.biHeight = -h;                // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, pixels.data, &info, DIB_RGB_COLORS, SRCCOPY);
    }

    // Shows the menu a control asked for at the pointer and answers the request. Modal:
    // the timer keeps drawing meanwhile.
    void ShowPendingMenu(HWND hwnd, float x, float y) {
        const auto& pending = mGraphics.GetPendingPopupMenu();
        if (!pending || mInMenu) return;
        if (mPressed) EndPress(ModFromKeys(0, mPressed == MK_LBUTTON, mPressed == MK_RBUTTON));
        const igraphics::IPopupMenu& menu = *pending->menu;
        HMENU native = CreateNativeMenu(menu);
        if (!native) {
            mGraphics.CompletePopupMenu(-1);
            return;
        }
        const float scale = mGraphics.GetDrawScale();
        POINT p{static_cast<LONG>(x * scale + mGraphics.OriginX()), static_cast<LONG>(y * scale + mGraphics.OriginY())};
        ClientToScreen(hwnd, &p);
        const auto alive = mAlive;
        mInMenu = true;
        const UINT_PTR command = static_cast<UINT_PTR>(
            TrackPopupMenu(native, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, p.x,
                           p.y, 0, hwnd, nullptr));
        DestroyMenu(native);
        if (!*alive) return;  // the editor was closed while the menu was open
        mInMenu = false;
        mGraphics.CompletePopupMenu(MenuIndexForCommand(menu, command));
    }

    IGraphics& mGraphics;
    HWND mWindow = nullptr;
    Clock::duration mFramePeriod{};
    Clock::time_point mNextFrame;
    Clock::duration mFrameCost{};  // of the frame drawn and not yet presented
    bool mOwnsClass = false;
    bool mHidden = false;  // by the host: frames wait until it shows the window again
    WPARAM mPressed = 0;   // MK_LBUTTON or MK_RBUTTON while a press lasts
    float mLastX = 0, mLastY = 0;
    int mWheelRest = 0;
    bool mInMenu = false;
    bool mHasFocus = false;
    HWND mPreviousFocus = nullptr;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

}  // namespace

bool EditorWindow::Available() { return true; }

float EditorWindow::SystemScale() { return ScaleOfDpi(DpiOf(nullptr)); }

int EditorWindow::ToolkitScale() { return 1; }

igraphics::IGraphics* EditorWindow::MakeGraphics(int width, int height, int fps) {
    return new igraphics::IGraphicsD2D(width, height, fps);
}

std::unique_ptr<EditorWindow> EditorWindow::Create(void* parent, igraphics::IGraphics& graphics, IRunLoop*) {
    HWND parentWindow = static_cast<HWND>(parent);
    if (!parentWindow || !IsWindow(parentWindow)) return nullptr;
    auto window = std::make_unique<Win32EditorWindow>(graphics);
    if (!window->Open(parentWindow)) return nullptr;
    return window;
}

}  // namespace iplug
