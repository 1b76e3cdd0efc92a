/*
 * Keeps menu items in a vector; a reference returned by an add is good only until the next add.
 */
#include "framework/igraphics/ipopupmenu.h"

namespace iplug::igraphics {

IPopupMenu::Item& IPopupMenu::AddItem(std::string text, int tag, int flags) {
    return mItems.emplace_back(std::move(text), tag, flags);
}

IPopupMenu::Item& IPopupMenu::AddSeparator(int tag) { return mItems.emplace_back("", tag, Item::kSeparator); }

void IPopupMenu::Clear() {
    mItems.clear();
    // The old index would point into the refilled list.
    mChosenIdx = -1;
}

const IPopupMenu::Item* IPopupMenu::GetItem(int index) const {
    if (index < 0 || index >= NItems()) return nullptr;
    return &mItems[static_cast<size_t>(index)];
}

}  // namespace iplug::igraphics
