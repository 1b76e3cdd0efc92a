// The editor while a host shows it: one drawing context in one platform window, drawn at the
// host's scale times the user's zoom. A face wraps it in its host's view interface (a VST 3
// IPlugView, an LV2 UI); everything about size and scale is decided here.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/editor_window.h"
#include "framework/igraphics/igraphics.h"

namespace iplug {

class IPlug;
class IRunLoop;

class EditorSession {
public:
    // What a host answers when asked for a new size.
    enum class EResize { kNoHost, kRefused, kAccepted };

    // `plug`'s design size (96 DPI, zoom 100 %) with the user's `zoom` on top.
    EditorSession(IPlug& plug, float zoom);
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // Opens the window inside `parent`, driven by `runLoop` (may be null on Windows). False
    // when the editor or the window cannot be made.
    bool Open(void* parent, IRunLoop* runLoop);
    void Close();
    bool IsOpen() const { return static_cast<bool>(mWindow); }

    // The size the host was told, which is the size drawn (window pixels).
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    // What is drawn now: design pixels to window pixels.
    float Scale() const { return mScale; }
    float Zoom() const { return mZoom; }

    // The host's size, drawn as given: the scale follows its width. A size out of
    // proportion gets the largest drawing of the editor's proportion that fits, centred in
    // the window, the rest in the editor's background. False below the drawable scales.
    bool Resize(int width, int height);
    // Any size a host proposes becomes the largest of our proportions inside it, within 75 %
    // to 300 % of the host's factor.
    void ConstrainSize(int& width, int& height) const;
    // The host's factor: 1 to 4 are taken, anything else is refused (false).
    bool SetHostScale(float factor);
    // The user's zoom: the session asks the host for its new size.
    void SetZoom(float zoom);
    // The parameter under a point of the window, or -1.
    int ParamAt(int x, int y) const;
    // A key a host passes on (UTF-16); only an open text field takes any.
    bool OnKey(char16_t key);

    // The drawing context and the window while open, else null.
    igraphics::IGraphics* Graphics() const { return mGraphics.get(); }
    EditorWindow* Window() const { return mWindow.get(); }

    // Asks the host for a new size; unset where the host has no way to be asked.
    std::function<EResize(int width, int height)> mRequestSize;

    static constexpr float kMinHostScale = 1.f, kMaxHostScale = 4.f;
    // The range a user may drag the window to, as parts of the host's factor.
    static constexpr float kMinUserScale = 0.75f, kMaxUserScale = 3.f;

private:
    void SizeFor(float scale, int& width, int& height) const;
    void Request(float scale);
    void OnScreenScale(float factor);

    IPlug& mPlug;
    const int mDesignWidth, mDesignHeight;
    float mHostScale = 1;         // the host's factor, else the screen's (Windows), else 1
    bool mHostSentScale = false;  // once the host spoke, the screen's factor no longer counts
    float mZoom = 1;
    float mScale = 1;
    int mWidth = 0, mHeight = 0;
    std::unique_ptr<igraphics::IGraphics> mGraphics;
    std::unique_ptr<EditorWindow> mWindow;
};

}  // namespace iplug
