#pragma once
// Context menus shared by host and plug-in: either side fills the other's menu through a
// builder, and a pick of an item goes back to the side that added it.

#include "clap/base.h"

namespace clap {

namespace ext {
inline constexpr const char kContextMenu[] = "clap.context-menu/1";
inline constexpr const char kContextMenuCompat[] = "clap.context-menu.draft/0";  // the same tables
}  // namespace ext

namespace menu_target {
inline constexpr uint32_t kGlobal = 0;
inline constexpr uint32_t kParam = 1;  // id: the parameter's
}  // namespace menu_target

namespace menu_item {
inline constexpr uint32_t kEntry = 0;         // clap_context_menu_entry
inline constexpr uint32_t kCheckEntry = 1;    // clap_context_menu_check_entry
inline constexpr uint32_t kSeparator = 2;     // no data
inline constexpr uint32_t kBeginSubmenu = 3;  // clap_context_menu_submenu
inline constexpr uint32_t kEndSubmenu = 4;    // no data
inline constexpr uint32_t kTitle = 5;         // clap_context_menu_item_title
}  // namespace menu_item

struct clap_context_menu_target {
    uint32_t kind;
    clap_id id;
};
CLAP_CHECK_LAYOUT(clap_context_menu_target, 8);
CLAP_CHECK_OFFSET(clap_context_menu_target, id, 4);

struct clap_context_menu_entry {
    const char* label;
    bool is_enabled;
    clap_id action_id;  // what perform is called with
};
CLAP_CHECK_LAYOUT(clap_context_menu_entry, 16);
CLAP_CHECK_OFFSET(clap_context_menu_entry, is_enabled, 8);
CLAP_CHECK_OFFSET(clap_context_menu_entry, action_id, 12);

struct clap_context_menu_check_entry {
    const char* label;
    bool is_enabled;
    bool is_checked;
    clap_id action_id;
};
CLAP_CHECK_LAYOUT(clap_context_menu_check_entry, 16);
CLAP_CHECK_OFFSET(clap_context_menu_check_entry, is_enabled, 8);
CLAP_CHECK_OFFSET(clap_context_menu_check_entry, is_checked, 9);
CLAP_CHECK_OFFSET(clap_context_menu_check_entry, action_id, 12);

struct clap_context_menu_item_title {
    const char* title;
    bool is_enabled;
};
CLAP_CHECK_LAYOUT(clap_context_menu_item_title, 16);
CLAP_CHECK_OFFSET(clap_context_menu_item_title, is_enabled, 8);

struct clap_context_menu_submenu {
    const char* label;
    bool is_enabled;
};
CLAP_CHECK_LAYOUT(clap_context_menu_submenu, 16);
CLAP_CHECK_OFFSET(clap_context_menu_submenu, is_enabled, 8);

// Only on the thread it was handed over on.
struct clap_context_menu_builder {
    void* ctx;
    bool (*add_item)(const clap_context_menu_builder* builder, uint32_t item_kind, const void* item_data);
    bool (*supports)(const clap_context_menu_builder* builder, uint32_t item_kind);
};
CLAP_CHECK_LAYOUT(clap_context_menu_builder, 24);
CLAP_CHECK_OFFSET(clap_context_menu_builder, add_item, 8);
CLAP_CHECK_OFFSET(clap_context_menu_builder, supports, 16);

// A null target is the whole plug-in.
struct clap_plugin_context_menu {
    bool (*populate)(const clap_plugin* plugin, const clap_context_menu_target* target,
                     const clap_context_menu_builder* builder);
    bool (*perform)(const clap_plugin* plugin, const clap_context_menu_target* target, clap_id action_id);
};
CLAP_CHECK_LAYOUT(clap_plugin_context_menu, 16);
CLAP_CHECK_OFFSET(clap_plugin_context_menu, perform, 8);

struct clap_host_context_menu {
    bool (*populate)(const clap_host* host, const clap_context_menu_target* target,
                     const clap_context_menu_builder* builder);
    bool (*perform)(const clap_host* host, const clap_context_menu_target* target, clap_id action_id);
    // May change once the plug-in's window exists.
    bool (*can_popup)(const clap_host* host);
    // x, y: within the plug-in's window for an embedded editor.
    bool (*popup)(const clap_host* host, const clap_context_menu_target* target, int32_t screen_index, int32_t x,
                  int32_t y);
};
CLAP_CHECK_LAYOUT(clap_host_context_menu, 32);
CLAP_CHECK_OFFSET(clap_host_context_menu, perform, 8);
CLAP_CHECK_OFFSET(clap_host_context_menu, can_popup, 16);
CLAP_CHECK_OFFSET(clap_host_context_menu, popup, 24);

}  // namespace clap
