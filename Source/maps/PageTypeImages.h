// The page-type pictures: six 60 x 44 pictures for the whole process, key 0 the picture of the
// page itself and keys 1 to 5 the stock wireframes a user may give the pages he creates. Each
// comes from "thumb<i>.bmp" in the install's Graphics folder when that file can be read (its
// top-left 60 x 44, white where it has none), else from the compiled-in picture.
//
// The pictures are made once at start-up (InitPageTypeImages) and never change afterwards, so
// workers read them without locks. Only the list image of key 0 changes: a page's thumbnail
// replaces it when the page-type choice is filled (user-interface thread only).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engines/pictures/Picture.h"
#include "foundation/Dib8.h"

inline constexpr int kPageTypeCount = 6;

// One row of the page-type table.
struct PageTypeInfo {
    int key;
    uint32_t nameId;   // string table
    int fileIndex;     // "thumb<fileIndex>.bmp"
    uint32_t resource; // bitmap resource used without the file
};

// The table, in key order.
const PageTypeInfo& GetPageTypeInfo(int key);

// Builds the six pictures and installs them as the pages' stock pictures. A picture found
// neither as a file nor as a resource is a CResourceError (the caller's start-up fails). Called
// again, it builds them anew.
void InitPageTypeImages();
// Frees them (registered as a picture-list clean-up for process end).
void FreePageTypeImages();

// The 8-bit picture of a key (0-5); null for another key or before InitPageTypeImages.
const Dib8* GetPageTypeBitmap(int key);
// The list image of a key (0-5) as a 60 x 44 Rgb32 picture; null as above.
const Picture* GetPageTypeListImage(int index);

// The page-type choice of the page properties, kept free of widgets.
class IPageTypeCombo {
public:
    virtual ~IPageTypeCombo() = default;
    // Removes every item; nothing is selected afterwards.
    virtual void Clear() = 0;
    // Adds an item: its text, picture (60 x 44), the colour that shows transparent (none for a
    // picture that is shown whole) and its key.
    virtual void AddItem(const std::string& text, const Picture& picture, std::optional<uint32_t> maskColour,
                         int key) = 0;
    virtual void Select(int index) = 0;
};

// The colour that stands for transparent in the stored page-type pictures (0x00BBGGRR).
inline constexpr uint32_t kPageTypeMaskColour = 0xFF00FF;

// Fills the choice: with a thumbnail, it replaces list image 0 for the rest of the process and
// the items start at key 0, else at key 1. Each item has the type's name, the list image of its
// own key and, for stored pictures, the mask colour; the item of selectedKey is selected (none
// when no item has that key). User-interface thread only.
void FillPageTypeCombo(const Dib8* thumbnail, IPageTypeCombo& combo, int selectedKey);
