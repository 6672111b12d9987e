// Page pictures: where they come from in layers above the model (the current map's thumbnail
// folder, the page-type pictures) and the document types with a picture of their own. The maps
// install the sources at start-up; without them a page has no page-type picture and its
// thumbnail file lies in the working thumbnails folder. Status and document pictures are the
// web's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Dib8.h"

class CPage;

// The save flag that asks a map for an absolute thumbnail path.
inline constexpr uint32_t kMapSaveTemporary = 0x100;

struct PagePictureSources {
    // The current map's thumbnail path of a page for the save flags; nothing without a map.
    std::function<std::optional<std::string>(const CPage& page, uint32_t saveFlags)> mapThumbnailPath;
    // Picture 1 to 5 of the page-type picture list.
    std::function<const Dib8*(int index)> pageTypePicture;
};
void SetPagePictureSources(PagePictureSources sources);
// Replaces only the map's source, so that the maps and the page-type pictures install theirs
// independently.
void SetMapThumbnailPathSource(std::function<std::optional<std::string>(const CPage& page, uint32_t saveFlags)> source);
// Replaces only the page-type pictures' source.
void SetPageTypePictureSource(std::function<const Dib8*(int index)> source);

// Installs the model's thumbnail hooks: a snapshot is saved into the working thumbnails folder,
// and a file exists when the current map's folder holds it.
void InstallPageThumbnailHooks();
