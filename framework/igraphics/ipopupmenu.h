// A popup menu: a list of items that a window layer shows, and the index chosen in it.
#pragma once

#include <string>
#include <vector>

namespace iplug::igraphics {

class IPopupMenu {
public:
    class Item {
    public:
        enum Flags {
            kNoFlags = 0,
            kDisabled = 1 << 0,
            kTitle = 1 << 1,  // a heading; shown, never chosen
            kSeparator = 1 << 2,
            kChecked = 1 << 3,  // shown with a check mark
        };

        Item(std::string text, int tag, int flags) : mText(std::move(text)), mTag(tag), mFlags(flags) {}

        const std::string& GetText() const { return mText; }
        int GetTag() const { return mTag; }
        int GetFlags() const { return mFlags; }
        bool IsTitle() const { return mFlags & kTitle; }
        bool IsSeparator() const { return mFlags & kSeparator; }
        bool IsChecked() const { return mFlags & kChecked; }
        bool GetEnabled() const { return !(mFlags & kDisabled); }
        // Whether a user can pick it: titles, separators and disabled items cannot.
        bool IsChoosable() const { return !(mFlags & (kDisabled | kTitle | kSeparator)); }

    private:
        std::string mText;
        int mTag;
        int mFlags;
    };

    Item& AddItem(std::string text, int tag = -1, int flags = Item::kNoFlags);
    Item& AddSeparator(int tag = -1);
    // Removes every item and forgets the choice.
    void Clear();

    int NItems() const { return static_cast<int>(mItems.size()); }
    // nullptr when the index is out of range.
    const Item* GetItem(int index) const;

    // -1 until a choice is made.
    int GetChosenItemIdx() const { return mChosenIdx; }
    void SetChosenItemIdx(int index) { mChosenIdx = index; }
    const Item* GetChosenItem() const { return GetItem(mChosenIdx); }

private:
    std::vector<Item> mItems;
    int mChosenIdx = -1;
};

}  // namespace iplug::igraphics
