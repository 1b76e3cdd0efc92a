// Our popup menu as the native menu TrackPopupMenu shows, and its answer mapped back.
#include "framework/popup_menu_win.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/presets.h"

namespace iplug {
namespace {

using igraphics::IPopupMenu;

// What Windows holds for one menu item, copied out so that it can be compared after the call.
struct NativeItem {
    std::wstring text;
    UINT type = 0, state = 0, id = 0;
};

NativeItem Read(HMENU menu, int position) {
    wchar_t text[128] = {};
    // Windows checks cbSize before it fills the structure. cch is the buffer's room in characters
    // on the way in and the text's length on the way out. The zeroed buffer leaves an empty string
    // for a separator.
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 128;
    // TRUE makes the second argument a position; with FALSE it would be read as a command id.
    GetMenuItemInfoW(menu, position, TRUE, &info);
    return {text, info.fType, info.fState, info.wID};
}

TEST(PopupMenuWin, ItemsBecomeNativeItemsAndTheChoiceComesBack) {
    IPopupMenu menu;
    menu.AddItem("Heading", 10, IPopupMenu::Item::kTitle);
    menu.AddItem("Drums & Bass", 11);
    menu.AddSeparator(12);
    menu.AddItem("Off", 13, IPopupMenu::Item::kDisabled);
    menu.AddItem(
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x88\x92"
        "3 dB",
        14);  // UTF-8: "Grüße −3 dB"

    HMENU native = CreateNativeMenu(menu);
    ASSERT_NE(native, nullptr);
    ASSERT_EQ(GetMenuItemCount(native), 5);
    struct Expected {
        const wchar_t* text;
        bool separator, greyed;
    };
    const Expected expected[] = {
        {L"Heading", false, true},
        {L"Drums && Bass", false, false},  // one '&' shown, no access key
        {L"", true, true},
        {L"Off", false, true},
        {L"Gr\u00FC\u00DFe \u2212"
         L"3 dB",
         false, false},
    };
    for (int i = 0; i < 5; ++i) {
        const NativeItem item = Read(native, i);
        SCOPED_TRACE(i);
        // Native ids are the position plus one, not the tags 10 to 14. That keeps 0 free, which
        // TrackPopupMenu returns when nothing was chosen.
        EXPECT_EQ(item.id, UINT(i + 1));
        EXPECT_EQ(bool(item.type & MFT_SEPARATOR), expected[i].separator);
        if (!expected[i].separator) {  // a separator's state is the system's business
            EXPECT_EQ(bool(item.state & MFS_GRAYED), expected[i].greyed);
            EXPECT_EQ(item.text, expected[i].text);
        }
    }
    DestroyMenu(native);

    // TrackPopupMenu's answers: 0 is dismissal; titles, separators, disabled items and
    // unknown commands choose nothing.
    const struct {
        UINT_PTR command;
        int index;
    } answers[] = {{0, -1}, {1, -1}, {2, 1}, {3, -1}, {4, -1}, {5, 4}, {6, -1}, {~UINT_PTR{0}, -1}};
    // Command 5 is the last item, index 4, and 6 is already past the end. The value with all bits
    // set must not wrap round into a valid index.
    for (const auto& a : answers) EXPECT_EQ(MenuIndexForCommand(menu, a.command), a.index) << a.command;
}

// Runs the editor's real preset list through the same round trip, so a title or separator between
// presets must not shift the mapping. The comparison is by position in the menu.
TEST(PopupMenuWin, EveryPresetOfTheEditorsMenuMapsBackToItsTag) {
    IPopupMenu menu;
    for (const orvel::PresetMenuItem& item : orvel::PresetMenu(false)) {
        if (item.kind == orvel::PresetMenuItem::kSeparator)
            menu.AddSeparator(item.tag);
        else
            menu.AddItem(item.text, item.tag,
                         item.kind == orvel::PresetMenuItem::kTitle ? IPopupMenu::Item::kTitle : 0);
    }
    HMENU native = CreateNativeMenu(menu);
    ASSERT_NE(native, nullptr);
    bool sawVocal = false;
    for (int i = 0; i < GetMenuItemCount(native); ++i) {
        const NativeItem item = Read(native, i);
        const int index = MenuIndexForCommand(menu, item.id);
        // An item that can be chosen must come back as its own position and not be greyed; titles
        // and separators must answer -1 even when their id is passed in.
        if (menu.GetItem(i)->IsChoosable()) {
            ASSERT_EQ(index, i);
            EXPECT_EQ(item.state & MFS_GRAYED, 0u);
        } else {
            EXPECT_EQ(index, -1);
        }
        // Without this, a list that came out empty or held nothing to choose would pass the loop
        // unnoticed.
        sawVocal |= item.text == L"Vocal" && index >= 0;
    }
    EXPECT_TRUE(sawVocal);
    // The menu was never attached to a window, so nothing else frees it.
    DestroyMenu(native);
}

}  // namespace
}  // namespace iplug
