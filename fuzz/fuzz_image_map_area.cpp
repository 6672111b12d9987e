// Fuzz target: a hostile title and address in the area of a one-page picture map. The input is
// split at its first 0 byte into the title and the address; the first byte's low bit chooses the
// address style. The page must parse and hold one area with exactly shape, coords, href and alt,
// and no href with a scheme that could run something.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "FuzzSettings.h"
#include "ImageMapPageFacts.h"
#include "app/Startup.h"
#include "crawl/Link.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "maps/ImageMap.h"
#include "maps/SimMapStyle.h"

namespace {

class OnePageMap : public CImageMap {
public:
    explicit OnePageMap(std::unique_ptr<CMapStyle> style) : CImageMap(std::move(style)) {}
    void Create() override { CImageMap::Create(8, 8); }
};

std::string g_folder;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The page must parse and hold one area with exactly shape, coords, href and alt, and an href
// that runs nothing.
void CheckPage(const std::string& html)
{
    namespace page = image_map_page;
    std::vector<page::Attributes> areas = page::ElementsNamed(html, "area");
    if (areas.size() != 1)
        std::abort();
    static const std::vector<std::string> kNames = {"shape", "coords", "href", "alt"};
    std::vector<std::string> names;
    for (const auto& [name, value] : areas[0])
        names.push_back(name);
    if (names != kNames || page::HasForeignScheme(page::Value(areas[0], "href")))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    UseOwnSettingsFolder();
    StartProgramCore();
    CreateWeb();
    SetRobotsTxtHook([](CLink&, CSite&) {});
    g_folder = std::getenv("TMPDIR");
    std::ofstream(g_folder + "/Template.htm") << "<html><body>\n<!--WENDLESCOPE MAP-->\n</body></html>\n";
    auto start = std::make_unique<CLink>(LinkNormal, "http://www.example.test/", nullptr);
    GetWeb().AddLink(start.get());
    GetWeb().AdoptStartLink(std::move(start));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    const bool relative = !input.empty() && (input[0] & 1) != 0;
    size_t split = input.find('\0');
    std::string title = input.substr(0, split);
    std::string address = split == std::string::npos ? std::string() : input.substr(split + 1);

    auto style = std::make_unique<CSimMapStyle>(GetGlobalPrefs());
    style->SetTemplatePath(g_folder + "/Template.htm");
    style->SetUrlStyle(relative ? kUrlRelative : kUrlAbsolute);
    OnePageMap map(std::move(style));
    map.Create();
    CLink link(LinkNormal, address, nullptr);
    CPage page(link, GetWeb().GetMainSite());
    page.SetTitle(title);
    const std::string path = g_folder + "/page.htm";
    try {
        map.OpenHtml(path, 0);
        map.AddLink(&page, {0, 0, 8, 8});
        map.CloseHtml();
    } catch (CError* e) {
        DeleteError(e);
        std::abort(); // nothing in a title or an address may stop the page
    }
    CheckPage(ReadAll(path));
    return 0;
}
