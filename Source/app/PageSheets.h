// The property sheets the structure tree pane opens for its items: a new page's sheet, a page's
// properties and the site's properties. The window module implements them; the pane only asks.
#pragma once

#include <cstdint>
#include <string>

class CPage;
class CWeb;

// How a page's sheet ended: accepted or not, and the page-type picture chosen in it.
struct PageSheetResult {
    bool accepted = false;
    int32_t stockImage = 0;
};

class IPageSheets {
public:
    virtual ~IPageSheets() = default;
    // The general page alone, titled "New Page" (40193), for a page the user is making.
    virtual PageSheetResult NewPage(CPage& page) = 0;
    // "Page Properties" opened on the general (0) or the issues page (1); a page the user made
    // (status 1003) has no issues page.
    virtual PageSheetResult PageProperties(CPage& page, int startPage) = 0;
    // "Site Properties" opened on the site (0) or its problems (1).
    virtual void SiteProperties(int startPage) = 0;
};

// The facts the Site Properties sheet shows.
struct SiteFacts {
    std::string title;
    std::string folder;    // empty for a document never saved
    uint64_t fileSize = 0; // 0 for a document never saved
    std::string startAddress;
    int32_t pageCount = 0;
};

// The facts of the document saved at path (empty: never saved) titled title, over web (null:
// no check).
SiteFacts DescribeSite(const std::string& title, const std::string& path, const CWeb* web);
