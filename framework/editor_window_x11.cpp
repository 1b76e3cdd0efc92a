// The editor window on Linux: an X11 child of the host's window, embedded by XEmbed,
// redrawn from a run-loop timer and fed from the X connection's file descriptor.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/editor_window.h"
#include "framework/igraphics/igraphics_cairo.h"
#include "framework/number_text.h"

namespace iplug {

using igraphics::IGraphicsCairo;
using igraphics::IMouseMod;

namespace {

// Runs X requests that may fail (a window gone, one not viewable): Xlib's default error
// handler would end the whole host, so they run under a handler of our own, briefly.
bool gTrappedError = false;
// Xlib ignores a handler's return value, so the flag is the whole report; which request failed is
// not kept.
int NoteTrappedError(Display*, XErrorEvent*) {
    gTrappedError = true;
    return 0;
}

// Returns true when no request failed. The handler is process-wide and the flag is shared, so
// calls must not nest: an inner one would clear what the outer one has noted.
template <typename Requests>
bool TrapErrors(Display* d, Requests requests) {
    gTrappedError = false;
    XErrorHandler previous = XSetErrorHandler(NoteTrappedError);
    requests();
    // Requests are buffered and their errors arrive later. The sync waits until the server has
    // worked through them, so an error still reaches our handler and not the one about to be
    // restored.
    XSync(d, False);
    XSetErrorHandler(previous);
    return !gTrappedError;
}

constexpr long kXEmbedVersion = 0;
constexpr long kXEmbedMapped = 1;  // the embedder maps us

// X reports the buttons as they were just before the event: a left press arrives with Button1Mask
// still clear, so the button itself is passed too. Motion passes 0 and relies on the mask alone.
IMouseMod ModFromState(unsigned state, unsigned button) {
    IMouseMod mod;
    mod.L = button == Button1 || (state & Button1Mask);
    mod.R = button == Button3 || (state & Button3Mask);
    mod.S = state & ShiftMask;
    mod.C = state & ControlMask;
    mod.A = state & Mod1Mask;
    return mod;
}

// Copies premultiplied ARGB32 pixels into a window of a 24- or 32-bit TrueColor visual.
class Blitter {
public:
    Blitter(Display* d, Window w) : mDisplay(d), mWindow(w) {
        XWindowAttributes attrs;
        XGetWindowAttributes(d, w, &attrs);
        // Put hands the pixels over unconverted, so the visual's masks must match the places of
        // red, green and blue in ARGB32. With another visual Put draws nothing.
        mUsable = attrs.visual && attrs.visual->c_class == TrueColor && attrs.depth >= 24 &&
                  attrs.visual->red_mask == 0xFF0000 && attrs.visual->green_mask == 0xFF00 &&
                  attrs.visual->blue_mask == 0xFF;
        mVisual = attrs.visual;
        mDepth = attrs.depth;
        mGC = XCreateGC(d, w, 0, nullptr);
    }
    ~Blitter() { XFreeGC(mDisplay, mGC); }

    void Put(IGraphicsCairo& g) {
        if (!mUsable) return;
        const uint8_t* data = g.Data();
        const int width = g.PixelWidth(), height = g.PixelHeight();
        // The image wraps the graphics' pixels without copying them, and takes their stride
        // because a row may be longer than its visible pixels.
        XImage* image =
            XCreateImage(mDisplay, mVisual, mDepth, ZPixmap, 0, const_cast<char*>(reinterpret_cast<const char*>(data)),
                         width, height, 32, g.Stride());
        if (!image) return;
        XPutImage(mDisplay, mWindow, mGC, image, 0, 0, 0, 0, width, height);
        // XDestroyImage frees the data together with the structure, so the pointer has to be
        // cleared first.
        image->data = nullptr;  // the pixels belong to the graphics
        XDestroyImage(image);
    }

private:
    Display* mDisplay;
    Window mWindow;
    bool mUsable = false;
    Visual* mVisual = nullptr;
    int mDepth = 0;
    GC mGC;
};

// A menu of our own at the pointer: titles and separators cannot be chosen; a choice,
// Escape or a press outside closes it.
class PopupMenuWindow {
public:
    // Sizes in design pixels. The constructor, ItemAt and Paint each add up the row heights from
    // the top, so the three must agree or a click lands on another row than the one drawn.
    static constexpr int kRowHeight = 20, kSeparatorHeight = 9, kPadding = 12;
    // The menu's own font ids in its own drawing context.
    static constexpr const char* kFont = "menu";
    static constexpr const char* kBoldFont = "menu-bold";

    PopupMenuWindow(Display* d, int rootX, int rootY, const igraphics::IPopupMenu& menu,
                    const igraphics::IMenuStyle& style, float scale)
        : mDisplay(d), mMenu(menu), mStyle(style), mScale(scale) {
        // The window's size depends on its texts, so a 1 by 1 context measures them before the
        // real one can be made.
        igraphics::IGraphicsCairo measure(1, 1, 1);
        measure.LoadFont(kFont, mStyle.fontFamily.c_str(), false);
        const igraphics::IText text(mStyle.textSize, mStyle.text, kFont, igraphics::EAlign::Near);
        // The starting height of 4 is a margin of 2 above and below the rows. Three items and a
        // separator give 4 + 3 * 20 + 9 = 73.
        int width = 120, height = 4;
        for (int i = 0; i < menu.NItems(); ++i) {
            const auto* item = menu.GetItem(i);
            height += item->IsSeparator() ? kSeparatorHeight : kRowHeight;
            width =
                std::max(width, static_cast<int>(measure.MeasureText(text, item->GetText().c_str())) + 2 * kPadding);
        }
        // Laid out in design pixels, drawn at the editor's scale.
        mDesignWidth = width;
        mDesignHeight = height;
        mWidth = igraphics::IGraphics::ScaledSide(width, mScale);
        mHeight = igraphics::IGraphics::ScaledSide(height, mScale);
        const int screen = DefaultScreen(d);
        const int sw = DisplayWidth(d, screen), sh = DisplayHeight(d, screen);
        // On a screen 1920 wide, a menu 200 wide asked for at 1800 opens at 1720. The inner max
        // matters when the menu is larger than the screen: std::clamp must not get an upper bound
        // below the lower one.
        const int x = std::clamp(rootX, 0, std::max(0, sw - mWidth));
        const int y = std::clamp(rootY, 0, std::max(0, sh - mHeight));
        XSetWindowAttributes attrs{};
        // The window manager stays out of it, so the window is mapped at once where we put it. The
        // grabs below need that, since grabbing for a window that is not viewable fails.
        attrs.override_redirect = True;
        attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
        mWindow = XCreateWindow(d, RootWindow(d, screen), x, y, mWidth, mHeight, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWEventMask, &attrs);
        XMapRaised(d, mWindow);
        // The grab also brings in presses made over other programs' windows, which is how a press
        // there can close the menu.
        XGrabPointer(d, mWindow, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                     GrabModeAsync, None, None, CurrentTime);
        XGrabKeyboard(d, mWindow, True, GrabModeAsync, GrabModeAsync, CurrentTime);
        mGraphics = std::make_unique<igraphics::IGraphicsCairo>(mDesignWidth, mDesignHeight, 60);
        mGraphics->SetDrawScale(mScale);
        mGraphics->LoadFont(kFont, mStyle.fontFamily.c_str(), false);
        mGraphics->LoadFont(kBoldFont, mStyle.fontFamily.c_str(), true);
        mBlitter = std::make_unique<Blitter>(d, mWindow);
        Paint();
    }
    ~PopupMenuWindow() {
        XUngrabPointer(mDisplay, CurrentTime);
        XUngrabKeyboard(mDisplay, CurrentTime);
        mBlitter.reset();
        XDestroyWindow(mDisplay, mWindow);
        // Without the flush the ungrabs could wait in Xlib's buffer, and the pointer and keyboard
        // would stay captured until the next request went out.
        XFlush(mDisplay);
    }

    Window Handle() const { return mWindow; }

    // Returns true when the menu is done; `chosen` is the item index or -1.
    bool Handle(const XEvent& e, int& chosen) {
        switch (e.type) {
            case Expose: Paint(); return false;
            case MotionNotify: {
                // Movement arms the menu, so press, drag to an item and release chooses it, while
                // a press and release in place leaves the menu open.
                mArmed = true;
                const int hover = ItemAt(e.xmotion.x, e.xmotion.y);
                if (hover != mHover) {
                    mHover = hover;
                    Paint();
                }
                return false;
            }
            case ButtonRelease:
                // The release of the press that opened the menu chooses nothing, even when
                // the menu, moved to fit the screen, lies under the pointer.
                if (e.xbutton.button != Button1 || !mArmed) return false;
                [[fallthrough]];
            case ButtonPress: {
                // X sends wheel turns as presses of buttons above 3; they neither choose nor
                // close.
                if (e.type == ButtonPress && e.xbutton.button > Button3) return false;
                mArmed = true;
                const bool inside =
                    e.xbutton.x >= 0 && e.xbutton.y >= 0 && e.xbutton.x < mWidth && e.xbutton.y < mHeight;
                if (!inside) {
                    if (e.type == ButtonRelease) return false;  // the release of the press that opened us
                    chosen = -1;
                    return true;
                }
                const int i = ItemAt(e.xbutton.x, e.xbutton.y);
                // On a title, a separator or the margin the menu just stays open.
                if (i >= 0 && mMenu.GetItem(i)->IsChoosable()) {
                    chosen = i;
                    return true;
                }
                return false;
            }
            case KeyPress:
                if (XLookupKeysym(const_cast<XKeyEvent*>(&e.xkey), 0) == XK_Escape) {
                    chosen = -1;
                    return true;
                }
                return false;
            default: return false;
        }
    }

private:
    // Walks the rows down from the top margin and returns -1 in the margins or outside. px is
    // tested in screen pixels, but py is first turned into design pixels: at scale 2, py 50
    // becomes 25, which lies in the second of two plain rows (22 to 42).
    int ItemAt(int px, int py) const {
        if (px < 0 || px >= mWidth) return -1;
        const float y = py / mScale;
        int top = 2;
        for (int i = 0; i < mMenu.NItems(); ++i) {
            const int h = mMenu.GetItem(i)->IsSeparator() ? kSeparatorHeight : kRowHeight;
            if (y >= top && y < top + h) return i;
            top += h;
        }
        return -1;
    }

    // Draws the whole menu anew and copies it to the window. It walks the rows just as ItemAt
    // does, so the row under the pointer is the one highlighted.
    void Paint() {
        using igraphics::IColor;
        using igraphics::IRECT;
        using igraphics::IText;
        auto& g = *mGraphics;
        g.FillRect(mStyle.background, IRECT(0, 0, float(mDesignWidth), float(mDesignHeight)));
        int top = 2;
        for (int i = 0; i < mMenu.NItems(); ++i) {
            const auto* item = mMenu.GetItem(i);
            if (item->IsSeparator()) {
                // A line one design pixel high, in the middle of the separator's 9.
                g.FillRect(mStyle.separator, IRECT(6, top + 4.f, mDesignWidth - 6.f, top + 5.f));
                top += kSeparatorHeight;
                continue;
            }
            const IRECT row(0, float(top), float(mDesignWidth), float(top + kRowHeight));
            // mHover can also name a title or a separator, which must not look choosable.
            if (i == mHover && item->IsChoosable()) g.FillRect(mStyle.hover, row);
            const IText text(mStyle.textSize, item->IsTitle() ? mStyle.title : mStyle.text,
                             item->IsTitle() ? kBoldFont : kFont, igraphics::EAlign::Near);
            g.DrawText(text, item->GetText().c_str(), IRECT(kPadding, row.T, row.R - kPadding, row.B));
            if (item->IsChecked()) g.DrawText(text, "\u2022", IRECT(3, row.T, kPadding, row.B));
            top += kRowHeight;
        }
        mBlitter->Put(g);
        XFlush(mDisplay);
    }

    Display* mDisplay;
    // Held by reference, so the menu must outlive this window; the style is a copy.
    const igraphics::IPopupMenu& mMenu;
    const igraphics::IMenuStyle mStyle;
    const float mScale;
    Window mWindow = 0;
    int mWidth = 0, mHeight = 0, mHover = -1;  // in screen pixels
    int mDesignWidth = 0, mDesignHeight = 0;
    // Set by the first movement or press that reaches the menu; until then a release is ignored.
    bool mArmed = false;
    std::unique_ptr<igraphics::IGraphicsCairo> mGraphics;
    std::unique_ptr<Blitter> mBlitter;
};

class X11EditorWindow final : public EditorWindow {
public:
    X11EditorWindow(Display* d, Window parent, IGraphicsCairo& g, IRunLoop* runLoop) : mDisplay(d), mGraphics(g) {
        XSetWindowAttributes attrs{};
        attrs.event_mask =
            ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask | KeyPressMask;
        attrs.background_pixel = BlackPixel(d, DefaultScreen(d));
        mWindow = XCreateWindow(d, parent, 0, 0, g.PixelWidth(), g.PixelHeight(), 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWEventMask | CWBackPixel, &attrs);
        // XEmbed: the host maps us once it sees this property.
        SetXEmbedMapped(true);
        SetSizeHints();
        mBlitter = std::make_unique<Blitter>(d, mWindow);
        XFlush(d);

        if (runLoop) {
            mTimer = runLoop->AddTimer(std::max(1, 1000 / std::max(1, g.FPS())), [this] { OnTimer(); });
            mEvents = runLoop->AddReader(ConnectionNumber(d), [this] { OnEvents(); });
        }
        Redraw();
    }

    ~X11EditorWindow() override {
        mTimer.reset();
        mEvents.reset();
        mMenu.reset();
        mBlitter.reset();
        XDestroyWindow(mDisplay, mWindow);
        XCloseDisplay(mDisplay);
    }

    uintptr_t NativeHandle() const override { return mWindow; }

    void FitToGraphics() override {
        XResizeWindow(mDisplay, mWindow, mGraphics.PixelWidth(), mGraphics.PixelHeight());
        SetSizeHints();
        XFlush(mDisplay);  // a hidden window draws nothing, so nothing else would flush
        Redraw();
    }

    void SetVisible(bool visible) override {
        if (visible == mVisible) return;
        mVisible = visible;
        // An XEmbed embedder follows the flag; a host without XEmbed sees the window itself.
        SetXEmbedMapped(visible);
        if (visible) {
            XMapWindow(mDisplay, mWindow);
            Redraw();
        } else {
            XUnmapWindow(mDisplay, mWindow);
        }
        XFlush(mDisplay);
    }

    // The window's one size, as hints: hosts that size their own window by the embedded one
    // (and keep it otherwise, after a zoom down too) read them.
    void SetSizeHints() {
        XSizeHints hints{};
        hints.flags = PSize | PMinSize | PMaxSize;
        hints.width = hints.min_width = hints.max_width = mGraphics.PixelWidth();
        hints.height = hints.min_height = hints.max_height = mGraphics.PixelHeight();
        XSetWMNormalHints(mDisplay, mWindow, &hints);
    }

    void OnTimer() {
        OnEvents();   // a host that polls descriptors lazily still gets its input in time
        SyncFocus();  // a field may also open from a host's menu
        Redraw();
    }

    void OnEvents() {
        // Drains the queue completely: events Xlib has already read from the socket no longer make
        // the descriptor readable, so the host might not call again for them.
        while (XPending(mDisplay)) {
            XEvent e;
            XNextEvent(mDisplay, &e);
            if (mMenu && e.xany.window == mMenu->Handle()) {
                int chosen = -1;
                if (mMenu->Handle(e, chosen)) {
                    // The menu window goes first, since it refers to the pending menu, which the
                    // graphics may drop on completion. This also ends the grabs before the choice
                    // is acted on.
                    mMenu.reset();
                    mGraphics.CompletePopupMenu(chosen);
                }
                continue;
            }
            if (e.xany.window != mWindow) continue;  // e.g. left over for a menu just closed
            Dispatch(e);
            ShowPendingMenu(e);
        }
        SyncFocus();
    }

private:
    void SetXEmbedMapped(bool mapped) {
        const Atom xembedInfo = XInternAtom(mDisplay, "_XEMBED_INFO", False);
        long info[2] = {kXEmbedVersion, mapped ? kXEmbedMapped : 0};
        XChangeProperty(mDisplay, mWindow, xembedInfo, xembedInfo, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(info), 2);
    }

    void Redraw() {
        if (!mVisible) return;
        mGraphics.Draw();
        mBlitter->Put(mGraphics);
        XFlush(mDisplay);
    }

    // Window pixels to the graphics' design pixels.

    void Dispatch(const XEvent& e) {
        switch (e.type) {
            case Expose: mBlitter->Put(mGraphics); break;
            case ButtonPress: {
                const auto& b = e.xbutton;
                const IMouseMod mod = ModFromState(b.state, b.button);
                if (b.button == Button4 || b.button == Button5) {
                    mGraphics.OnMouseWheel(mGraphics.DesignX(float(b.x)), mGraphics.DesignY(float(b.y)), mod,
                                           b.button == Button4 ? 1.f : -1.f);
                } else if (b.button == Button1 || b.button == Button3) {
                    mGraphics.OnMouseDown(mGraphics.DesignX(float(b.x)), mGraphics.DesignY(float(b.y)), mod);
                }
                break;
            }
            case ButtonRelease: {
                const auto& b = e.xbutton;
                if (b.button == Button1 || b.button == Button3)
                    mGraphics.OnMouseUp(mGraphics.DesignX(float(b.x)), mGraphics.DesignY(float(b.y)),
                                        ModFromState(b.state, b.button));
                break;
            }
            case KeyPress: {
                using EKey = igraphics::IGraphics::EKey;
                char text[16] = {};
                KeySym sym = 0;
                const int n = XLookupString(const_cast<XKeyEvent*>(&e.xkey), text, sizeof text - 1, &sym, nullptr);
                if ((e.xkey.state & ControlMask) && (sym == XK_a || sym == XK_A)) {
                    mGraphics.OnTextEntryKey(EKey::kSelectAll);
                } else if (sym == XK_Return || sym == XK_KP_Enter) {
                    mGraphics.OnTextEntryKey(EKey::kEnter);
                } else if (sym == XK_Escape) {
                    mGraphics.OnTextEntryKey(EKey::kEscape);
                } else if (sym == XK_BackSpace) {
                    mGraphics.OnTextEntryKey(EKey::kBackspace);
                } else if (n > 0) {
                    // Latin-1 from XLookupString, as UTF-8.
                    std::string utf8;
                    for (int i = 0; i < n; ++i) {
                        const unsigned char c = static_cast<unsigned char>(text[i]);
                        if (c < 0x80) {
                            utf8 += static_cast<char>(c);
                        } else {
                            utf8 += static_cast<char>(0xC0 | (c >> 6));
                            utf8 += static_cast<char>(0x80 | (c & 0x3F));
                        }
                    }
                    mGraphics.OnTextEntryKey(EKey::kText, utf8);
                }
                break;
            }
            case MotionNotify: {
                const auto& m = e.xmotion;
                if (m.state & (Button1Mask | Button3Mask))
                    mGraphics.OnMouseDrag(mGraphics.DesignX(float(m.x)), mGraphics.DesignY(float(m.y)),
                                          ModFromState(m.state, 0));
                break;
            }
            default: break;
        }
    }

    // The keyboard while a text field is open, and back to where it was after.
    void SyncFocus() {
        // Acts only when the field has opened or closed since the last call, so the timer and the
        // event loop can both call it freely.
        const bool open = mGraphics.IsTextEntryOpen();
        if (open == mHasFocus) return;
        mHasFocus = open;
        if (open) {
            int revert = 0;
            // Asked before we take the focus; afterwards the answer would be our own window.
            XGetInputFocus(mDisplay, &mPreviousFocus, &revert);
            // Setting the focus fails on a window that is not viewable, for instance while the
            // host hides the editor.
            TrapErrors(mDisplay, [&] { XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime); });
        } else if (mPreviousFocus != None && mPreviousFocus != PointerRoot) {
            // None and PointerRoot are not windows to go back to. A real one may have been
            // destroyed while the field was open, hence the trap.
            TrapErrors(mDisplay, [&] { XSetInputFocus(mDisplay, mPreviousFocus, RevertToParent, CurrentTime); });
        }
    }

    void ShowPendingMenu(const XEvent& cause) {
        const auto& pending = mGraphics.GetPendingPopupMenu();
        if (!pending || mMenu) return;
        int rootX = 0, rootY = 0;
        Window child;
        const float scale = mGraphics.GetDrawScale();
        const int px =
            cause.type == ButtonPress ? cause.xbutton.x : int(pending->bounds.L * scale + mGraphics.OriginX());
        const int py =
            cause.type == ButtonPress ? cause.xbutton.y : int(pending->bounds.T * scale + mGraphics.OriginY());
        XTranslateCoordinates(mDisplay, mWindow, DefaultRootWindow(mDisplay), px, py, &rootX, &rootY, &child);
        mMenu = std::make_unique<PopupMenuWindow>(mDisplay, rootX, rootY, *pending->menu, mGraphics.GetMenuStyle(),
                                                  mGraphics.GetDrawScale());
    }

    Display* mDisplay;
    IGraphicsCairo& mGraphics;
    Window mWindow = 0;
    std::unique_ptr<Blitter> mBlitter;
    std::unique_ptr<PopupMenuWindow> mMenu;
    bool mHasFocus = false;
    bool mVisible = true;
    Window mPreviousFocus = None;
    // Each keeps its own hold on the run loop: the view may change frames.
    std::unique_ptr<IRunLoop::Registration> mTimer, mEvents;
};

}  // namespace

namespace {

bool gXRequestFailed = false;
int NoteXError(Display*, XErrorEvent*) {
    gXRequestFailed = true;
    return 0;
}

// Whether `w` is a window of this display. Xlib's default error handler would end the
// whole host over a bad id, so the check runs under a handler of our own, briefly.
bool WindowExists(Display* d, Window w) {
    gXRequestFailed = false;
    XErrorHandler previous = XSetErrorHandler(NoteXError);
    XWindowAttributes attrs;
    // This call waits for the server's reply, so a bad id shows at once as a zero status.
    const Status ok = XGetWindowAttributes(d, w, &attrs);
    XSync(d, False);
    XSetErrorHandler(previous);
    return ok && !gXRequestFailed;
}

}  // namespace

bool EditorWindow::Available() { return true; }

// What the desktop asks for where a host sends no factor: GTK's window scale (GDK_SCALE)
// where it is set, else the X server's font resolution (the Xft.dpi resource) over 96;
// 0 without either.
int EditorWindow::ToolkitScale() {
    double v = 0;
    const char* gdk = std::getenv("GDK_SCALE");
    return gdk && ReadLeadingNumber(gdk, v) && v >= 1 && v <= 8 && v == std::floor(v) ? static_cast<int>(v) : 1;
}

float EditorWindow::SystemScale() {
    if (const int toolkit = ToolkitScale(); toolkit > 1) return static_cast<float>(toolkit);
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 0;
    float scale = 0;
    if (const char* resources = XResourceManagerString(d)) scale = XftDpiScale(resources);
    XCloseDisplay(d);
    return scale;
}

float XftDpiScale(std::string_view resources) {
    constexpr std::string_view kKey = "Xft.dpi:";
    for (size_t at = 0; at < resources.size();) {
        const size_t end = std::min(resources.find('\n', at), resources.size());
        std::string_view line = resources.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, kKey.size()) != kKey) continue;
        line.remove_prefix(kKey.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        double dpi = 0;
        if (ReadLeadingNumber(line, dpi) && dpi > 0 && std::isfinite(dpi)) return static_cast<float>(dpi / 96);
    }
    return 0;
}

// The caller owns the result.
igraphics::IGraphics* EditorWindow::MakeGraphics(int width, int height, int fps) {
    return new IGraphicsCairo(width, height, fps);
}

std::unique_ptr<EditorWindow> EditorWindow::Create(void* parent, igraphics::IGraphics& drawing, IRunLoop* runLoop) {
    // The window blits Cairo's pixels: it shows only what MakeGraphics made.
    auto* graphics = dynamic_cast<IGraphicsCairo*>(&drawing);
    if (!graphics) return nullptr;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    const Window parentWindow = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
    if (!WindowExists(d, parentWindow)) {
        XCloseDisplay(d);
        return nullptr;
    }
    return std::make_unique<X11EditorWindow>(d, parentWindow, *graphics, runLoop);
}

}  // namespace iplug
