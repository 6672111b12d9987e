// Fuzz target: a map or export template from a user's folder. The input is the template text,
// loaded as a template; its options and user parameters are read into a style with three stored
// parameters, and a small site XML is transformed by it under small budgets. Every input ends in
// an output or a CError; nothing is written anywhere.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzSettings.h"
#include "app/Startup.h"
#include "crawl/CrawlClasses.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "foundation/XmlDoc.h"
#include "maps/MapClasses.h"
#include "maps/XmlMapStyle.h"
#include "maps/XslTemplateOptions.h"
#include "platform/XmlLayer.h"
#include "platform/XslLimits.h"

namespace {

// A site XML of the shape the writer gives: a site, its rules and a small page tree.
constexpr std::string_view kSiteXml = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<sitemap name="Home &amp; more">
<stats><stat name='S1' count='2' /></stats>
<classes>
<class name='ACC' state='1'><category name='ACC-A' state='1' maxpriority='6'/></class></classes>
<rules>
<rule class='ACC' priority='2' certainty='80' ruleid='R1' issuecount='2' state='0'>
<categoryref refurl='http://ref.test/' refname='A' refsect='s'>ACC-A</categoryref>
<desc>Rule R1 &lt;checks&gt;</desc>
<help><p>Help</p></help>
</rule>
</rules>
<page pageid="1" status="200" title="Home" uri="http://h.test/" offsite="0" linktype="0" type="html" mime-type="text/html">
<page pageid="2" status="200" title="=Child &quot;A&quot;" uri="http://h.test/a.html?x=1&amp;y=2" offsite="0" linktype="0" type="html" mime-type="text/html">
<issue class='ACC' priority='2' ruleid='R1'>
<detail>2 &lt; 3 words</detail>
<locations count='1' >
<location line='10' col='1' />
</locations>
</issue>
</page>
<page pageid="3" status="404" title="" uri="http://h.test/missing.html" offsite="0" linktype="0">
</page>
<page pageid="4" status="200" title="Elsewhere" uri="http://o.test/x.html" offsite="1" linktype="0" type="html" mime-type="text/html">
</page>
</page>
</sitemap>
)XML";

CXmlDoc g_source;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    UseOwnSettingsFolder();
    InitXmlLayer();
    StartProgramCore();
    XslLimitFigures& figures = TemplateLimitFigures();
    figures.instructionFloor = 100'000;
    figures.xpathOpFloor = 500'000;
    figures.nodeFloor = 20'000;
    figures.maxTemplateDepth = 200;
    g_source.LoadXML(kSiteXml);
    // The working folder must stay empty: the transform writes nothing.
    std::filesystem::current_path(std::getenv("TMPDIR"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        CXmlDoc tpl;
        tpl.LoadXML(text, XmlSourceKind::Template);
        (void)ReadXslTemplateOptions(tpl);
        CXmlMapStyle style;
        for (const char* name : {"mapDepth", "mapShowIssues", "x"})
            style.GetParam(static_cast<size_t>(style.FindOrAddParam(name))).value = 3;
        style.ReadTemplateParams(tpl);
        tpl.SetXslNamespace();
        for (size_t i = 0; i < CXmlMapStyle::kParamCount; ++i)
            if (!style.GetParam(i).name.empty())
                tpl.SetXslParam(style.GetParam(i).name, static_cast<int64_t>(style.GetParam(i).value));
        (void)g_source.TransformToString(tpl);
    } catch (CError* e) {
        DeleteError(e);
    }
    std::error_code ec;
    if (!std::filesystem::is_empty(std::getenv("TMPDIR"), ec)) {
        // The settings store (with its journal files), the log and the maker's folder may be there.
        for (const auto& entry : std::filesystem::directory_iterator(std::getenv("TMPDIR"), ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("settings.sqlite", 0) != 0 && name.rfind("Quorvale", 0) != 0 && name != "Zentrova") {
                std::fprintf(stderr, "unexpected file in the working folder: %s\n", entry.path().c_str());
                std::abort();
            }
        }
    }
    return 0;
}
