#pragma once
// The editor's extension: the plug-in's window embedded in the host's, and the host's side
// of it (resizing, showing, closing).

#include "clap/base.h"

namespace clap {

namespace ext {
inline constexpr const char kGui[] = "clap.gui";
}  // namespace ext

namespace window_api {
inline constexpr const char kWin32[] = "win32";  // physical pixels, an HWND
inline constexpr const char kX11[] = "x11";      // physical pixels, an X11 window id
inline constexpr const char kWayland[] = "wayland";
inline constexpr const char kCocoa[] = "cocoa";
inline constexpr const char kUikit[] = "uikit";
}  // namespace window_api

struct clap_window {
    const char* api;
    union {
        void* cocoa;
        void* uikit;
        unsigned long x11;  // 4 bytes on Windows, 8 on Linux: the union is 8 either way
        void* win32;
        void* ptr;
    };
};
CLAP_CHECK_LAYOUT(clap_window, 16);
CLAP_CHECK_OFFSET(clap_window, x11, 8);
CLAP_CHECK_OFFSET(clap_window, win32, 8);
CLAP_CHECK_OFFSET(clap_window, ptr, 8);

struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};
CLAP_CHECK_LAYOUT(clap_gui_resize_hints, 12);
CLAP_CHECK_OFFSET(clap_gui_resize_hints, can_resize_vertically, 1);
CLAP_CHECK_OFFSET(clap_gui_resize_hints, preserve_aspect_ratio, 2);
CLAP_CHECK_OFFSET(clap_gui_resize_hints, aspect_ratio_width, 4);
CLAP_CHECK_OFFSET(clap_gui_resize_hints, aspect_ratio_height, 8);

// Every call on the main thread; sizes in the window system's pixels for win32 and x11.
struct clap_plugin_gui {
    bool (*is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
    bool (*create)(const clap_plugin* plugin, const char* api, bool is_floating);
    void (*destroy)(const clap_plugin* plugin);
    bool (*set_scale)(const clap_plugin* plugin, double scale);
    bool (*get_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize)(const clap_plugin* plugin);
    bool (*get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
    // Replaces the proposed size with the nearest usable one; resizes nothing.
    bool (*adjust_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size)(const clap_plugin* plugin, uint32_t width, uint32_t height);
    bool (*set_parent)(const clap_plugin* plugin, const clap_window* window);
    bool (*set_transient)(const clap_plugin* plugin, const clap_window* window);
    void (*suggest_title)(const clap_plugin* plugin, const char* title);
    bool (*show)(const clap_plugin* plugin);
    bool (*hide)(const clap_plugin* plugin);
};
CLAP_CHECK_LAYOUT(clap_plugin_gui, 120);
CLAP_CHECK_OFFSET(clap_plugin_gui, get_preferred_api, 8);
CLAP_CHECK_OFFSET(clap_plugin_gui, create, 16);
CLAP_CHECK_OFFSET(clap_plugin_gui, destroy, 24);
CLAP_CHECK_OFFSET(clap_plugin_gui, set_scale, 32);
CLAP_CHECK_OFFSET(clap_plugin_gui, get_size, 40);
CLAP_CHECK_OFFSET(clap_plugin_gui, can_resize, 48);
CLAP_CHECK_OFFSET(clap_plugin_gui, get_resize_hints, 56);
CLAP_CHECK_OFFSET(clap_plugin_gui, adjust_size, 64);
CLAP_CHECK_OFFSET(clap_plugin_gui, set_size, 72);
CLAP_CHECK_OFFSET(clap_plugin_gui, set_parent, 80);
CLAP_CHECK_OFFSET(clap_plugin_gui, set_transient, 88);
CLAP_CHECK_OFFSET(clap_plugin_gui, suggest_title, 96);
CLAP_CHECK_OFFSET(clap_plugin_gui, show, 104);
CLAP_CHECK_OFFSET(clap_plugin_gui, hide, 112);

struct clap_host_gui {
    void (*resize_hints_changed)(const clap_host* host);
    // True: the host resized its window and calls no set_size for it.
    bool (*request_resize)(const clap_host* host, uint32_t width, uint32_t height);
    bool (*request_show)(const clap_host* host);
    bool (*request_hide)(const clap_host* host);
    void (*closed)(const clap_host* host, bool was_destroyed);
};
CLAP_CHECK_LAYOUT(clap_host_gui, 40);
CLAP_CHECK_OFFSET(clap_host_gui, request_resize, 8);
CLAP_CHECK_OFFSET(clap_host_gui, request_show, 16);
CLAP_CHECK_OFFSET(clap_host_gui, request_hide, 24);
CLAP_CHECK_OFFSET(clap_host_gui, closed, 32);

}  // namespace clap
