// The editor on Windows as a host sees it: the view from the built DLL's createView,
// attached to a top-level window of ours, driven by this thread's messages.
#include "framework/win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bundle_fixture.h"
#include "host/host_application.h"

namespace orvel {
namespace {

using namespace vst3;
using Clock = std::chrono::steady_clock;

constexpr double kScale = 560.0 / 440.0;  // design units to pixels
int Px(double design) { return static_cast<int>(std::lround(design * kScale)); }
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// Messages the editor's window received, counted by a subclass of it.
struct Counts {
    int paints = 0, ticks = 0;
    Clock::duration drawing{}, presenting{};  // inside the editor's timer and paint handlers
};
Counts gCounts;
WNDPROC gEditorProc = nullptr;

LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) ++gCounts.paints;
    if (msg == WM_TIMER) ++gCounts.ticks;
    const auto start = Clock::now();
    const LRESULT result = CallWindowProcW(gEditorProc, hwnd, msg, wParam, lParam);
    if (msg == WM_TIMER) gCounts.drawing += Clock::now() - start;
    if (msg == WM_PAINT) gCounts.presenting += Clock::now() - start;
    return result;
}

// Pixels, top-down BGRA, of what `paint` draws into a device context of width x height.
template <typename Paint>
std::vector<uint32_t> CapturePixels(int width, int height, Paint paint) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<uint32_t> pixels;
    if (bitmap) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        paint(dc, screen);
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        pixels.assign(p, p + size_t(width) * height);
        SelectObject(dc, old);
        DeleteObject(bitmap);
    }
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The pixels of `window` as the window paints them (WM_PRINTCLIENT).
std::vector<uint32_t> Capture(HWND window, int width, int height) {
    return CapturePixels(width, height, [&](HDC dc, HDC) {
        SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    });
}

// A 24-bit bottom-up BMP, the simplest picture any viewer opens.
bool WriteBmp(const std::filesystem::path& path, const std::vector<uint32_t>& pixels, int width, int height) {
    const int row = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER head{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(head);
    file.bfSize = file.bfOffBits + row * height;
    head.biSize = sizeof(head);
    head.biWidth = width;
    head.biHeight = height;
    head.biPlanes = 1;
    head.biBitCount = 24;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&head), sizeof(head));
    std::vector<char> line(row, 0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * width + x];
            line[3 * x] = char(p & 0xFF);
            line[3 * x + 1] = char(p >> 8 & 0xFF);
            line[3 * x + 2] = char(p >> 16 & 0xFF);
        }
        out.write(line.data(), row);
    }
    return bool(out);
}

// What the screen shows from its top-left corner (the host window sits there).
std::vector<uint32_t> CaptureScreen(int width, int height) {
    return CapturePixels(width, height,
                         [&](HDC dc, HDC screen) { BitBlt(dc, 0, 0, width, height, screen, 0, 0, SRCCOPY); });
}

// Picks the item whose text is `gWanted` in the open popup menu: moves the highlight down
// with the keyboard until it is there, then presses Enter. Runs from a thread timer, which
// fires inside the menu's modal loop.
std::wstring gWanted;
int gMenuSteps = 0;
bool gMenuSeen = false;

void CALLBACK DriveMenu(HWND, UINT, UINT_PTR, DWORD) {
    HWND menuWindow = FindWindowW(L"#32768", nullptr);
    if (!menuWindow || !IsWindowVisible(menuWindow)) return;
    auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    if (!menu) return;
    if (!gMenuSeen) {  // the menu open over the editor, for a person to look at
        std::filesystem::create_directories(ORVEL_ARTIFACT_DIR);
        WriteBmp(std::filesystem::path(ORVEL_ARTIFACT_DIR) / "editor-window-menu-win.bmp", CaptureScreen(760, 620), 760,
                 620);
    }
    gMenuSeen = true;
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        wchar_t text[64] = {};
        GetMenuStringW(menu, i, text, 64, MF_BYPOSITION);
        if (gWanted == text && (GetMenuState(menu, i, MF_BYPOSITION) & MF_HILITE)) {
            PostMessageW(menuWindow, WM_KEYDOWN, VK_RETURN, 0);
            return;
        }
    }
    if (++gMenuSteps > 4 * n) {
        PostMessageW(menuWindow, WM_KEYDOWN, VK_ESCAPE, 0);  // never reached: give up
        return;
    }
    PostMessageW(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
}

class EditorWindowWin : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OrvelTestHost";
        RegisterClassExW(&wc);
        host = CreateWindowExW(0, L"OrvelTestHost", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 560, 588, nullptr, nullptr,
                               wc.hInstance, nullptr);
        if (!host) GTEST_SKIP() << "no window system (DISPLAY unset under wine?): error " << GetLastError();
        app = host::HostApplication::create();
        plugin = std::make_unique<host::Plugin>(test::BundleModule(), kClassId, app);
    }
    void TearDown() override {
        plugin.reset();
        if (host) DestroyWindow(host);
        Pump(std::chrono::milliseconds(0));
    }

    // Dispatches this thread's messages, as a host's UI thread does, for `time`.
    void Pump(Clock::duration time) {
        const auto end = Clock::now() + time;
        do {
            MSG msg;
            while (Clock::now() < end && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (Clock::now() < end);
    }
    // Until `done` holds, or a generous time on a busy machine.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (!done() && Clock::now() < end) Pump(std::chrono::milliseconds(5));
        return done();
    }

    IPtr<IPlugView> OpenView() {
        IPtr<IPlugView> view = IPtr<IPlugView>::adopt(plugin->controller()->createView("editor"));
        EXPECT_TRUE(view);
        if (!view) return view;
        EXPECT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
        return view;
    }
    HWND Child() const { return GetWindow(host, GW_CHILD); }
    double Plain(ParamID id) const { return plugin->normalizedToPlain(id, plugin->paramNormalized(id)); }

    HWND host = nullptr;
    IPtr<host::HostApplication> app;
    std::unique_ptr<host::Plugin> plugin;
};

TEST_F(EditorWindowWin, AChildOfTheHostWindowThatPaintsAndGoesOnRemoved) {
    IPtr<IPlugView> view = IPtr<IPlugView>::adopt(plugin->controller()->createView("editor"));
    ASSERT_TRUE(view);
    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultOk);  // asked before attached, as hosts do
    EXPECT_EQ(size.getWidth(), 560);
    EXPECT_EQ(size.getHeight(), 588);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(view->canResize(), kResultTrue);
    EXPECT_EQ(view->attached(host, kPlatformTypeX11EmbedWindowID), kResultFalse);

    ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
    const HWND child = Child();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), host);
    EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(IsWindowVisible(child));
    RECT client{};
    GetClientRect(child, &client);
    EXPECT_EQ(client.right - client.left, 560);
    EXPECT_EQ(client.bottom - client.top, 588);
    EXPECT_EQ(GetClassLongW(child, GCL_STYLE) & CS_DBLCLKS, 0u) << "double presses are timed by the editor";
    wchar_t className[128] = {};
    GetClassNameW(child, className, 128);
    const auto module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(child, GWLP_HINSTANCE));

    // Painted, and redrawn from its timer at up to 60 frames a second.
    gCounts = {};
    gEditorProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc)));
    InvalidateRect(child, nullptr, FALSE);
    const auto start = Clock::now();
    Pump(std::chrono::seconds(1));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(gCounts.paints, 2);
    EXPECT_LE((gCounts.paints - 1) / seconds, 63) << "no more frames than the editor's 60 a second";
    const double drawing = std::chrono::duration<double>(gCounts.drawing).count();
    const double presenting = std::chrono::duration<double>(gCounts.presenting).count();
    const double busy = drawing + presenting;
    const int frames = std::max(1, gCounts.paints);
    std::printf(
        "[ measured ] %.1f timer ticks/s, %.1f frames/s; per frame %.1f ms drawing, %.1f ms presenting; "
        "%.0f %% of the thread\n",
        gCounts.ticks / seconds, gCounts.paints / seconds, 1000 * drawing / frames, 1000 * presenting / frames,
        100 * busy / seconds);
    EXPECT_LE(busy / seconds, 0.8) << "the host's UI thread is not taken over by slow frames";
    SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gEditorProc));

    // The picture, for a person to look at.
    const std::vector<uint32_t> pixels = Capture(child, 560, 588);
    ASSERT_EQ(pixels.size(), 560u * 588u);
    std::filesystem::create_directories(ORVEL_ARTIFACT_DIR);
    EXPECT_TRUE(WriteBmp(std::filesystem::path(ORVEL_ARTIFACT_DIR) / "editor-window-win.bmp", pixels, 560, 588));
    // The editor's own colours where nothing but its window and panel are (no antialiasing
    // involved), and the same picture on the screen: the window shows what it paints.
    auto isColour = [&](int x, int y, uint32_t rgb) {
        const uint32_t p = pixels[size_t(y) * 560 + x];
        for (int shift : {0, 8, 16})
            if (std::abs(int(p >> shift & 0xFF) - int(rgb >> shift & 0xFF)) > 1) return false;
        return true;
    };
    EXPECT_TRUE(isColour(2, 2, 0x1D1D1C)) << std::hex << pixels[2 * 560 + 2] << " window";
    EXPECT_TRUE(isColour(300, 575, 0x262624)) << std::hex << pixels[575 * 560 + 300] << " panel";
    const std::vector<uint32_t> screen = CaptureScreen(560, 588);
    size_t same = 0;
    for (size_t i = 0; i < pixels.size() && i < screen.size(); ++i)
        same += (pixels[i] & 0xFFFFFF) == (screen[i] & 0xFFFFFF);
    EXPECT_GT(same, pixels.size() * 95 / 100) << "pixels on the screen as painted";

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(Child(), nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    EXPECT_FALSE(GetClassInfoExW(module, className, &wc)) << "the class goes with the last window";
}

// The screen's DPI where the host sends no factor; the host's factor where it does. The
// DPI is read when a process starts: the test sets 144 in the prefix's registry and runs
// itself again to look.
constexpr wchar_t kDpiChildVariable[] = L"ORVEL_DPI_CHILD";

UINT SystemDpi() {
    const auto forSystem =
        reinterpret_cast<UINT(WINAPI*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem"));
    return forSystem ? forSystem() : 0;
}

// Runs this test again in a new process with LogPixels set to `dpi`; its exit code.
DWORD RunAtDpi(DWORD dpi, const wchar_t* test) {
    HKEY desktop = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &desktop) !=
        ERROR_SUCCESS)
        return 1000;
    DWORD previous = 0, size = sizeof(previous), type = 0;
    const bool hadValue = RegQueryValueExW(desktop, L"LogPixels", nullptr, &type, reinterpret_cast<BYTE*>(&previous),
                                           &size) == ERROR_SUCCESS &&
                          type == REG_DWORD;
    RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof(dpi));
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=" + test;
    SetEnvironmentVariableW(kDpiChildVariable, L"1");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    DWORD code = 1001;
    if (CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        WaitForSingleObject(process.hProcess, 120000);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    SetEnvironmentVariableW(kDpiChildVariable, nullptr);
    // Back as it was at once: other programs of the prefix start meanwhile.
    if (hadValue)
        RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous), sizeof(previous));
    else
        RegDeleteValueW(desktop, L"LogPixels");
    RegCloseKey(desktop);
    return code;
}

TEST_F(EditorWindowWin, SizedAndPaintedAtTheScreensDpiOrTheHostsFactor) {
    SetWindowPos(host, nullptr, 0, 0, 1200, 1000, SWP_NOZORDER | SWP_NOMOVE);
    const bool child = GetEnvironmentVariableW(kDpiChildVariable, nullptr, 0) > 0;
    if (child) {
        ASSERT_EQ(SystemDpi(), 144u) << "LogPixels from the prefix's registry";
    }
    IPtr<IPlugView> view = IPtr<IPlugView>::adopt(plugin->controller()->createView("editor"));
    ASSERT_TRUE(view);
    auto scale = queryAs<IPlugViewContentScaleSupport>(view.get());
    ASSERT_TRUE(scale);
    // In this process the host says 1.5; in the child the screen does.
    if (!child) {
        ASSERT_EQ(scale->setContentScaleFactor(1.5f), kResultTrue);
    }
    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 840);
    EXPECT_EQ(size.getHeight(), 882);
    ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
    auto clientSize = [&] {
        RECT client{};
        GetClientRect(Child(), &client);
        return std::pair(int(client.right), int(client.bottom));
    };
    EXPECT_EQ(clientSize(), std::pair(840, 882));
    Pump(std::chrono::milliseconds(300));
    const std::vector<uint32_t> pixels = Capture(Child(), 840, 882);
    ASSERT_EQ(pixels.size(), 840u * 882u);
    std::filesystem::create_directories(ORVEL_ARTIFACT_DIR);
    WriteBmp(std::filesystem::path(ORVEL_ARTIFACT_DIR) /
                 (child ? "editor-window-dpi144-win.bmp" : "editor-window-150-win.bmp"),
             pixels, 840, 882);
    auto shows = [&](int x, int y, uint32_t rgb) {
        const uint32_t p = pixels[size_t(y) * 840 + x];
        for (int shift : {0, 8, 16})
            if (std::abs(int(p >> shift & 0xFF) - int(rgb >> shift & 0xFF)) > 1) return false;
        return true;
    };
    EXPECT_TRUE(shows(839, 881, 0x1D1D1C)) << std::hex << pixels.back() << " window, to the last pixel";
    EXPECT_TRUE(shows(450, 862, 0x262624)) << std::hex << pixels[862 * 840 + 450] << " panel";

    // A factor from the host counts over the screen's, also while open.
    ASSERT_EQ(scale->setContentScaleFactor(1.0f), kResultTrue);
    EXPECT_EQ(clientSize(), std::pair(560, 588));
    view->removed();

    if (!child) {
        EXPECT_EQ(RunAtDpi(144, L"EditorWindowWin.SizedAndPaintedAtTheScreensDpiOrTheHostsFactor"), 0u);
    }
}

TEST_F(EditorWindowWin, AnInvalidParentIsRefusedAndTheViewOpensAgain) {
    IPtr<IPlugView> view = IPtr<IPlugView>::adopt(plugin->controller()->createView("editor"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t{0x7ABCDE}), kPlatformTypeHWND), kResultFalse);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
        Pump(std::chrono::milliseconds(30));
        EXPECT_NE(Child(), nullptr);
        view->removed();
        EXPECT_EQ(Child(), nullptr);
    }
    // A host that destroys its window before it calls removed.
    HWND other = CreateWindowExW(0, L"OrvelTestHost", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 560, 588, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_EQ(view->attached(other, kPlatformTypeHWND), kResultOk);
    Pump(std::chrono::milliseconds(30));
    DestroyWindow(other);
    Pump(std::chrono::milliseconds(30));
    EXPECT_EQ(view->removed(), kResultOk);
    ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
    view->removed();
}

// Ctrl and a press on Threshold, "-30", Enter: the keyboard is the editor's only while the
// field is open, and the host hears one gesture.
TEST_F(EditorWindowWin, TypedValueTakesTheKeyboardWhileOpen) {
    IPtr<IPlugView> view = OpenView();
    ASSERT_TRUE(view);
    HWND child = Child();
    ASSERT_NE(child, nullptr);
    Pump(std::chrono::milliseconds(50));
    SetFocus(host);
    host::ComponentHandler& handler = plugin->componentHandler();
    handler.clear();
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, At(Px(36), Px(220)));
    PostMessageW(child, WM_LBUTTONUP, MK_CONTROL, At(Px(36), Px(220)));
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == child; })) << "the field has the keyboard";
    for (int i = 0; i < 10; ++i) PostMessageW(child, WM_CHAR, 0x08, 0);
    for (wchar_t c : std::wstring(L"-30\r")) PostMessageW(child, WM_CHAR, c, 0);
    ASSERT_TRUE(PumpUntil([&] { return handler.count(host::HandlerCall::kEndEdit) == 1; }));
    EXPECT_NEAR(Plain(1), -30, 1e-9);
    EXPECT_EQ(handler.count(host::HandlerCall::kBeginEdit), 1u);
    EXPECT_EQ(handler.count(host::HandlerCall::kPerformEdit), 1u);
    EXPECT_EQ(GetFocus(), host) << "handed back";
    view->removed();
}

TEST_F(EditorWindowWin, DragWheelAndPresetMenuReachTheHost) {
    IPtr<IPlugView> view = OpenView();
    ASSERT_TRUE(view);
    HWND child = Child();
    ASSERT_NE(child, nullptr);
    Pump(std::chrono::milliseconds(50));
    host::ComponentHandler& handler = plugin->componentHandler();
    handler.clear();

    // Press on the Threshold knob and drag it up 40 design units: -18 dB becomes -8 dB.
    const int x = Px(36);
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, At(x, Px(220)));
    ASSERT_TRUE(PumpUntil([&] { return handler.count(host::HandlerCall::kBeginEdit) == 1; }));
    EXPECT_EQ(GetCapture(), child);
    for (int step = 1; step <= 4; ++step) {
        PostMessageW(child, WM_MOUSEMOVE, MK_LBUTTON, At(x, Px(220 - 10 * step)));
        // Whole pixels: a step is 12 or 13 of them, 2.5 dB give or take a display step.
        EXPECT_TRUE(PumpUntil([&] { return std::fabs(Plain(1) - (-18 + 2.5 * step)) < 0.11; })) << step;
    }
    PostMessageW(child, WM_LBUTTONUP, 0, At(x, Px(180)));
    ASSERT_TRUE(PumpUntil([&] { return handler.count(host::HandlerCall::kEndEdit) == 1; }));
    EXPECT_EQ(GetCapture(), nullptr);
    auto calls = handler.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().kind, host::HandlerCall::kBeginEdit);
    EXPECT_EQ(calls.front().id, 1u);
    EXPECT_EQ(calls.back().kind, host::HandlerCall::kEndEdit);
    EXPECT_EQ(handler.count(host::HandlerCall::kBeginEdit), 1u) << "one gesture for the whole drag";
    EXPECT_NEAR(Plain(1), -8, 0.051);

    // A press whose capture is taken away (a host's dialogue) still ends its gesture. (Apart
    // from the drag's press by more than the editor's double-press time.)
    Pump(std::chrono::milliseconds(400));
    handler.clear();
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, At(x, Px(220)));
    ASSERT_TRUE(PumpUntil([&] { return handler.count(host::HandlerCall::kBeginEdit) == 1; }));
    SetCapture(host);
    EXPECT_TRUE(PumpUntil([&] { return handler.count(host::HandlerCall::kEndEdit) == 1; }));
    ReleaseCapture();
    PostMessageW(child, WM_LBUTTONUP, 0, At(x, Px(220)));
    Pump(std::chrono::milliseconds(30));
    EXPECT_EQ(handler.count(host::HandlerCall::kEndEdit), 1u) << "the late release ends nothing more";
    EXPECT_NEAR(Plain(1), -8, 0.051);

    // Closed mid-drag: the gesture still ends. Then open again for the rest.
    Pump(std::chrono::milliseconds(400));
    handler.clear();
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, At(x, Px(220)));
    ASSERT_TRUE(PumpUntil([&] { return handler.count(host::HandlerCall::kBeginEdit) == 1; }));
    view->removed();
    EXPECT_EQ(handler.count(host::HandlerCall::kEndEdit), 1u);
    ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
    child = Child();
    ASSERT_NE(child, nullptr);

    // Two quick presses are a double press by the editor's own timing (the class asks
    // Windows for none): the default, -18 dB.
    Pump(std::chrono::milliseconds(400));
    for (int press = 0; press < 2; ++press) {
        PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, At(x, Px(220)));
        PostMessageW(child, WM_LBUTTONUP, 0, At(x, Px(220)));
    }
    EXPECT_TRUE(PumpUntil([&] { return std::fabs(Plain(1) + 18) < 1e-9; }));

    // A move without a press of ours drags nothing.
    handler.clear();
    PostMessageW(child, WM_MOUSEMOVE, MK_LBUTTON, At(x, Px(150)));
    Pump(std::chrono::milliseconds(50));
    EXPECT_TRUE(handler.calls().empty());

    // One notch forward over the Output box, in screen coordinates as Windows sends it:
    // +0.5 dB as one gesture. A quarter notch alone turns nothing.
    POINT p{Px(255), Px(411)};
    ClientToScreen(child, &p);
    PostMessageW(child, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 4), MAKELPARAM(p.x, p.y));
    Pump(std::chrono::milliseconds(50));
    EXPECT_TRUE(handler.calls().empty());
    PostMessageW(child, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA * 3 / 4), MAKELPARAM(p.x, p.y));
    ASSERT_TRUE(PumpUntil([&] { return handler.calls().size() >= 3; }));
    calls = handler.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].id, 12u);
    EXPECT_NEAR(Plain(12), 0.5, 1e-9);

    // Presets, then "Vocal" in the native menu, chosen with the keyboard. (After a while
    // for frames, so that the picture of the open menu shows the values above.)
    Pump(std::chrono::milliseconds(700));
    handler.clear();
    gWanted = L"Vocal";
    gMenuSteps = 0;
    gMenuSeen = false;
    const UINT_PTR driver = SetTimer(nullptr, 0, 30, &DriveMenu);
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, At(Px(370), Px(36)));
    const bool applied = PumpUntil([&] { return std::fabs(Plain(1) + 22) < 1e-9; });
    KillTimer(nullptr, driver);
    EXPECT_TRUE(gMenuSeen) << "the menu opened";
    ASSERT_TRUE(applied);
    EXPECT_GE(handler.count(host::HandlerCall::kBeginEdit), 2u);
    EXPECT_EQ(handler.count(host::HandlerCall::kBeginEdit), handler.count(host::HandlerCall::kEndEdit));
    EXPECT_EQ(Plain(0), 0) << "Opto";
    EXPECT_NEAR(Plain(1), -22, 1e-9);
    EXPECT_EQ(Plain(2), 3) << "3:1";
    EXPECT_NEAR(Plain(12), 0, 1e-9) << "the preset resets Output";

    view->removed();
    EXPECT_FALSE(IsWindow(child));
}

// A host may close the editor from its own timer while our menu's modal loop runs.
IPlugView* gClosing = nullptr;
void CALLBACK CloseWhileMenuOpen(HWND, UINT, UINT_PTR, DWORD) {
    HWND menuWindow = FindWindowW(L"#32768", nullptr);
    if (!gClosing || !menuWindow || !IsWindowVisible(menuWindow)) return;
    gMenuSeen = true;
    std::exchange(gClosing, nullptr)->removed();
}

TEST_F(EditorWindowWin, ClosingWhileThePresetMenuIsOpen) {
    IPtr<IPlugView> view = OpenView();
    ASSERT_TRUE(view);
    const HWND child = Child();
    ASSERT_NE(child, nullptr);
    gMenuSeen = false;
    gClosing = view.get();
    const UINT_PTR closer = SetTimer(nullptr, 0, 30, &CloseWhileMenuOpen);
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, At(Px(370), Px(36)));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(child); }));
    KillTimer(nullptr, closer);
    EXPECT_TRUE(gMenuSeen);
    Pump(std::chrono::milliseconds(50));
    HWND menuWindow = FindWindowW(L"#32768", nullptr);
    EXPECT_FALSE(menuWindow && IsWindowVisible(menuWindow)) << "the menu closed with the editor";
    // Still a working view.
    ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
    Pump(std::chrono::milliseconds(30));
    view->removed();
}

}  // namespace
}  // namespace orvel
