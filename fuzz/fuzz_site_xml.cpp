// Fuzz target: hostile texts in a small check written as site XML (SiteXmlFuzz.h).
#include <cstdlib>
#include <string>

#include "FuzzSettings.h"
#include "SiteXmlFuzz.h"
#include "app/Startup.h"
#include "crawl/Web.h"
#include "foundation/Prefs.h"

namespace {

std::string g_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    UseOwnSettingsFolder();
    StartProgramCore();
    CreateWeb();
    g_path = std::string(std::getenv("TMPDIR")) + "/site.xml";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    site_xml_fuzz::FuzzSiteXml(data, size, g_path);
    return 0;
}
