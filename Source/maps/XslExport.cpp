// ExportWithXsl: the export through a template.
#include "maps/XslExport.h"

#include <cstdio>
#include <map>

#include "foundation/DebugLog.h"
#include "foundation/StatusBridge.h"
#include "foundation/XmlDoc.h"
#include "maps/SiteMap.h"
#include "maps/SiteXml.h"
#include "maps/XslTemplateOptions.h"

void ExportWithXsl(const std::string& outputPath, const std::string& xslPath)
{
    CSiteMap* map = CSiteMap::GetCurrentMap();
    if (outputPath.empty() || xslPath.empty() || map == nullptr)
        return;
    SetProgressRange(0, 10);
    // The temporary XML sits beside the output; "report.html" gets "report.html.tmp.xml".
    const std::string xmlPath = outputPath + ".tmp.xml";
    CXmlDoc xsl;
    xsl.Load(xslPath, XmlSourceKind::Template);
    // The export flag is ORed with the template's options before the site XML is written.
    uint32_t flags = ReadXslTemplateOptions(xsl) | kSaveExport;
    xsl.SetXslNamespace();

    SetProgressRange(30, 100);
    map->SaveXml(xmlPath, flags);
    ReportProgress(20);
    CXmlDoc xml;
    xml.Load(xmlPath, XmlSourceKind::Own);
    ReportProgress(40);
    // An empty category map is passed to SetMapXslParams.
    std::map<std::string, bool> categories;
    SetMapXslParams(xsl, categories);
    xml.TransformToFile(xsl, outputPath);
    // Reached only after a successful transform; a failed removal is logged, not thrown.
    if (std::remove(xmlPath.c_str()) != 0)
        LogPrintf(LOG_ERRORS, "ExportWithXsl cannot remove %s\n", xmlPath.c_str());
    ReportProgress(100);
    // Resets the progress once the export ends.
    SetProgress(0);
}
