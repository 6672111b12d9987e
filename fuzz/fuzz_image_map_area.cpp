// Fuzz target: a hostile title and address in the area of a one-page picture map. The input is
// split at its first 0 byte into the title and the address; the first byte's low bit chooses the
// address style. The page must parse and hold one area with exactly shape, coords, href and alt,
// and no href with a scheme that could run something.
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "FuzzSettings.h"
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

bool ForeignScheme(const char* href)
{
    static const std::regex scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
    static const std::regex allowed("^(https?|file|ftp|mailto|news|gopher):", std::regex::icase);
    return std::regex_search(href, scheme) && !std::regex_search(href, allowed);
}

void CheckPage(const std::string& html)
{
    htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (doc == nullptr)
        std::abort();
    int areas = 0;
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
        for (; node != nullptr; node = node->next) {
            if (node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST "area") == 0) {
                ++areas;
                static const char* const kNames[] = {"shape", "coords", "href", "alt"};
                int i = 0;
                for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next, ++i) {
                    if (i >= 4 || std::strcmp(reinterpret_cast<const char*>(a->name), kNames[i]) != 0)
                        std::abort();
                    if (i == 2) {
                        xmlChar* value = xmlNodeListGetString(doc, a->children, 1);
                        if (ForeignScheme(value != nullptr ? reinterpret_cast<const char*>(value) : ""))
                            std::abort();
                        xmlFree(value);
                    }
                }
                if (i != 4)
                    std::abort();
            }
            walk(node->children);
        }
    };
    walk(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    if (areas != 1)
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
