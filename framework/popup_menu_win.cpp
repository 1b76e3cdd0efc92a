/*
 * Builds a native Windows menu from a popup menu and maps the command Windows reports back to an
 * item index. Both directions rest on the same shift by one, so a change to the numbering in one
 * must be made in the other. Labels go from UTF-8 to UTF-16 before their ampersands are doubled.
 */
#include "framework/popup_menu_win.h"

#include <string>

namespace iplug {

namespace {

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    // With an explicit length the count includes no terminating null, so the string gets exactly n
    // units.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// Menus read '&' as the access-key marker; "&&" shows one ampersand.
std::wstring MenuText(const std::string& utf8) {
    std::wstring out;
    for (wchar_t c : Widen(utf8)) {
        if (c == L'&') out += L'&';
        out += c;
    }
    return out;
}

}  // namespace

HMENU CreateNativeMenu(const igraphics::IPopupMenu& menu) {
    HMENU native = CreatePopupMenu();
    if (!native) return nullptr;
    for (int i = 0; i < menu.NItems(); ++i) {
        const auto* item = menu.GetItem(i);
        const UINT_PTR command = static_cast<UINT_PTR>(i) + 1;
        if (item->IsSeparator()) {
            AppendMenuW(native, MF_SEPARATOR, command, nullptr);
            continue;
        }
        const UINT flags =
            MF_STRING | (item->IsChoosable() ? MF_ENABLED : MF_GRAYED) | (item->IsChecked() ? MF_CHECKED : 0);
        AppendMenuW(native, flags, command, MenuText(item->GetText()).c_str());
    }
    return native;
}

int MenuIndexForCommand(const igraphics::IPopupMenu& menu, UINT_PTR command) {
    // Tested before the subtraction, since an unsigned 0 would wrap; with 3 items, command 4 gives
    // -1.
    if (command == 0 || command > static_cast<UINT_PTR>(menu.NItems())) return -1;
    const int index = static_cast<int>(command - 1);
    return menu.GetItem(index)->IsChoosable() ? index : -1;
}

}  // namespace iplug
