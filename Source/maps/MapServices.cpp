// The crawl's view of the maps, filled with the map layer's classes.
#include "maps/MapServices.h"

#include <memory>

#include "crawl/CrawlHooks.h"
#include "crawl/Page.h"
#include "crawl/browser/PageThumbnail.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "foundation/TempFiles.h"
#include "maps/ErrMapStyle.h"
#include "maps/MapStyle.h"
#include "maps/MapTree.h"
#include "maps/SiteMap.h"

namespace {

// The objects the crawl passes around are maps and styles of this layer, or a fault.
template <class T> T& As(CPersistentObj& object)
{
    // A failed dynamic_cast yields null, and this becomes a thrown CInternalError pointer, the
    // form the callers' catch (CError*) handlers take.
    auto* typed = dynamic_cast<T*>(&object);
    if (typed == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    return *typed;
}

// A null object passes through as null. Otherwise As checks the type first; if that throws, the
// by-value parameter still owns the object and deletes it during unwinding, and only after the
// check does release hand ownership to the typed pointer.
template <class T> std::unique_ptr<T> TakeAs(std::unique_ptr<CPersistentObj> object)
{
    if (object == nullptr)
        return nullptr;
    As<T>(*object);
    return std::unique_ptr<T>(static_cast<T*>(object.release()));
}

// Lets the crawl work on maps and styles as plain CPersistentObj: each method turns its argument
// into this layer's type with As or TakeAs, then forwards to CSiteMap, CMapStyle or the free
// factories.
class MapHandOver final : public ICrawlMaps {
public:
    std::unique_ptr<CPersistentObj> NewErrMapStyle() override { return ::NewErrMapStyle(); }
    std::unique_ptr<CPersistentObj> CloneDefaultStyle() override
    {
        // Gives null rather than throwing when there are no global settings or when the default
        // style is not a CMapStyle.
        auto* style = HasGlobalPrefs() ? dynamic_cast<CMapStyle*>(GetGlobalPrefs().GetDefaultStyle()) : nullptr;
        return style != nullptr ? style->Clone() : nullptr;
    }
    std::unique_ptr<CPersistentObj> CloneCurrentStyle() override
    {
        CSiteMap* map = CSiteMap::GetCurrentMap();
        // Gives null when there is no current map or the current map has no style.
        return map != nullptr && map->GetStyle() != nullptr ? map->GetStyle()->Clone() : nullptr;
    }
    std::unique_ptr<CPersistentObj> CreateSiteMap(std::unique_ptr<CPersistentObj> style) override
    {
        return ::CreateSiteMap(TakeAs<CMapStyle>(std::move(style)));
    }
    void Create(CPersistentObj& map) override { As<CSiteMap>(map).Create(); }
    CPersistentObj* GetCurrentMap() override { return CSiteMap::GetCurrentMap(); }
    std::string GetThumbnailFolder(CPersistentObj& map) override { return As<CSiteMap>(map).GetThumbnailFolder(); }
    void SetThumbnailFolder(CPersistentObj& map, const std::string& folder) override
    {
        As<CSiteMap>(map).SetThumbnailFolder(folder);
    }
    void SaveTempAndShow(CPersistentObj& map, uint32_t flags) override { As<CSiteMap>(map).SaveTempAndShow(flags); }
    void SetCurrentMap(std::unique_ptr<CPersistentObj> map) override
    {
        CSiteMap::SetCurrentMap(TakeAs<CSiteMap>(std::move(map)));
    }
    void ShowInBrowser(CPersistentObj& map, uint32_t flags) override { As<CSiteMap>(map).ShowInBrowser(flags); }
};

// Has static lifetime, so the address handed to SetCrawlMaps stays valid for the whole process.
MapHandOver g_handOver;

} // namespace

void InstallMapServices()
{
    SetCrawlMaps(&g_handOver);
    SetTreeRootFactory([](CWeb& web) -> std::unique_ptr<CWebTreeNode> { return std::make_unique<CTreeWebStruct>(web); });
    // Gives nullopt when no map is current; otherwise the current map decides the path from its
    // own thumbnail folder and the flags.
    SetMapThumbnailPathSource([](const CPage& page, uint32_t flags) -> std::optional<std::string> {
        CSiteMap* map = CSiteMap::GetCurrentMap();
        if (map == nullptr)
            return std::nullopt;
        return map->GetThumbnailPath(page, flags);
    });
    // Clearing the current map by setting it to null is the whole clean-up done here.
    SetSiteMapDeleteHook([] { CSiteMap::SetCurrentMap(nullptr); });
}
