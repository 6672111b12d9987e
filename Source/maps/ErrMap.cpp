// CErrMap: the dashboard map's record and its report pages.
#include "maps/ErrMap.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <map>

#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/FolderUtil.h"
#include "foundation/PathUtil.h"
#include "foundation/Prefs.h"
#include "foundation/StatusBridge.h"
#include "foundation/XmlDoc.h"
#include "maps/DashboardWriter.h"
#include "maps/ErrMapStyle.h"
#include "maps/MapPageRecord.h"
#include "maps/ReportStage.h"
#include "maps/SimMapStyle.h"
#include "maps/SiteXml.h"
#include "maps/XslTemplateOptions.h"
#include "maps/sourceview/ReportViews.h"

namespace {

constexpr unsigned kIconExclamation = 0x30;
// The source and line a failed rename of the issue-map template is reported with.
constexpr const char* kErrMapSource = "ErrMap";
constexpr int32_t kMapRenameLine = 283;

// The page name N of a page path: its file name without extension.
std::string PageName(const std::string& pagePath)
{
    std::string name = ExtractFileName(pagePath);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0)
        name.erase(dot);
    return name;
}

// The "MAP" page: its transformed page becomes the issue map's template, and the map is drawn
// into it. Errors of making the map and of the rename end the save; errors of drawing and saving
// the map are reported and passed over.
void DrawIssueMap(const std::string& mapPage, const std::string& pagePath, int depth, int position, int step)
{
    // Deleted on every way out.
    std::unique_ptr<CSiteMap> map = CreateIssueMap();
    ReportProgress(position);
    // The map's own progress stays within the step.
    CProgressSpan span(position + step);

    // rename(2) replaces an old template in one step.
    std::string tplPath = ReplaceExtension(".TPL", pagePath);
    if (std::rename(mapPage.c_str(), tplPath.c_str()) != 0) {
        int error = errno;
        LogPrintf(LOG_ERRORS, "CErrMap::Save cannot rename %s errno=%d\n", mapPage.c_str(), error);
        throw new CWriteError(mapPage, ErrnoToSystemError(error), kErrMapSource, kMapRenameLine);
    }

    try {
        WriteIssueMapPage(*map, tplPath, mapPage, depth);
    } catch (CError* e) {
        CErrorHolder held(e);
        if (dynamic_cast<CTemplateError*>(e) != nullptr)
            held->ReportError(kIconExclamation, {tplPath});
        else
            held->ReportError(kIconExclamation);
        LogPrintf(LOG_ERRORS, "CErrMap::Save pSiteMap Create/Save failed CError\n");
    } catch (const std::exception& e) {
        CMsgError(e, QV_SOURCE_FILE, __LINE__).ReportError(kIconExclamation);
        LogPrintf(LOG_ERRORS, "CErrMap::Save pSiteMap Create/Save failed CException\n");
    }
    map.reset();
}

// The report files and pictures in the folder "Report" beside the pages. Nothing here fails
// the save: a page without its pictures is still the report.
void SaveCompanions(const std::string& pagePath)
{
    std::string folder = ExtractFolderPath(pagePath) + "Report/";
    std::string source = (HasGlobalPrefs() ? GetGlobalPrefs().graphicsFolder : std::string()) + "Report/";
    bool copied = CopyFolder(folder, source);
    LogPrintf(LOG_TRACE, "CErrMap::Save copy %s to %s: %s\n", source.c_str(), folder.c_str(),
              copied ? "done" : "failed");
    try {
        CWeb::LoadPictures();
        CWeb::WriteReportImages(folder);
    } catch (CError* e) {
        CErrorHolder held(e);
        LogPrintf(LOG_ERRORS, "CErrMap::Save report pictures failed err=%d\n", static_cast<int>(e->GetCode()));
    } catch (const std::exception& e) {
        LogPrintf(LOG_ERRORS, "CErrMap::Save report pictures failed: %s\n", e.what());
    }
}

} // namespace

CErrMap::CErrMap(std::unique_ptr<CErrMapStyle> style) : CSiteMap(std::move(style)) {}

void CErrMap::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CErrMap::Read\n");
    CSiteMap::Read(is);
}

void CErrMap::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CErrMap::Write\n");
    CSiteMap::Write(os);
}

bool IsCategoryFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

std::unique_ptr<CSiteMap> CreateIssueMap()
{
    std::unique_ptr<CSimErrMapStyle> style =
        HasGlobalPrefs() ? std::make_unique<CSimErrMapStyle>(GetGlobalPrefs()) : std::make_unique<CSimErrMapStyle>();
    style->SetSpacing(3);
    style->SetDropHeight(4);
    style->SetShowWhatsNew(0);
    return CreateSiteMap(std::move(style));
}

void WriteIssueMapPage(CSiteMap& map, const std::string& tplPath, const std::string& mapPage, int depth)
{
    if (map.GetStyle() == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    map.GetStyle()->SetTemplatePath(tplPath);
    map.Create();
    map.Save(mapPage, kSaveOutputPage | kSaveCompanions, depth);
}

bool WritesSourceViews(uint32_t flags)
{
    return (flags & kSaveOutputPage) != 0 && (flags & kSaveDocument) != 0 &&
           (flags & (kSaveTemporary | kSaveExport)) == 0;
}

void CErrMap::Save(const std::string& path, uint32_t flags, int depth)
{
    SetProgressRange(0, 50);
    CSiteMap::Save(path.empty() ? GetMapPath() : path, flags, depth);
    if ((flags & (kSaveOutputPage | kSaveCompanions)) == 0)
        return;

    // The report goes into a stage beside its place and replaces the previous report only once
    // it is complete.
    const std::string pagePath = GetPagePath();
    CReportStage stage(ExtractFolderPath(pagePath));
    const std::string stagedPage = stage.Path() + ExtractFileName(pagePath);
    if ((flags & kSaveOutputPage) != 0)
        WritePages(pagePath, stagedPage, flags, depth);
    if ((flags & kSaveCompanions) != 0)
        SaveCompanions(stagedPage);
    stage.Commit();
}

void CErrMap::WritePages(const std::string& pagePath, const std::string& stagedPage, uint32_t flags, int depth)
{
    const std::string templatePath =
        (HasGlobalPrefs() ? GetGlobalPrefs().reportTemplatesFolder : std::string()) + kDashboardTemplateName;
    const std::string pageName = PageName(pagePath);
    const std::string xmlPath = ReplaceExtension(".xml", stagedPage);
    CXmlDoc tpl;
    tpl.Load(templatePath, XmlSourceKind::Own);
    flags |= ReadXslTemplateOptions(tpl);
    if ((flags & kSaveTemporary) != 0) {
        AddTempFileOutsideTempFolder(pagePath);
        AddTempFileOutsideTempFolder(ReplaceExtension(".xml", pagePath));
    }

    SetProgressRange(50, 100);
    SiteXmlFacts facts;
    SaveXml(xmlPath, flags, &facts);
    ReportProgress(20);
    tpl.SetXslNamespace();
    std::map<std::string, bool> categories;
    SetMapXslParams(tpl, categories);
    const std::string views = WritesSourceViews(flags) ? GetReportViewsFolderName(pageName) : std::string();
    const std::string extension = MapExtension();
    tpl.SetXslParam("mapName", pageName);
    tpl.SetXslParam("mapExtension", extension);
    if (!views.empty())
        tpl.SetXslParam("mapSourceViews", views);
    if ((flags & kSaveExport) != 0)
        tpl.SetXslParam("mapExport", true);
    auto outputOf = [&](const std::string& name) {
        return name.empty() ? stagedPage : ReplaceExtension("." + name + extension, stagedPage);
    };

    // Our template takes the site XML in one pass; another gets it whole for each page.
    std::unique_ptr<CDashboardWriter> writer;
    CXmlDoc xml;
    if (IsOnePassDashboardTemplate(tpl)) {
        writer = std::make_unique<CDashboardWriter>(tpl);
        writer->ReadSite(xmlPath, facts, !views.empty(), outputOf, 20, 60);
    } else {
        xml.Load(xmlPath, XmlSourceKind::Own);
    }
    ReportProgress(60);

    const int step = categories.empty() ? 0 : 40 / static_cast<int>(categories.size());
    int position = 60;
    for (const auto& [name, active] : categories) {
        if (!name.empty() && !IsCategoryFileName(name)) {
            LogPrintf(LOG_ERRORS, "CErrMap::Save no page for the category name \"%s\"\n", name.c_str());
        } else {
            const std::string output = outputOf(name);
            if (writer) {
                writer->WritePage(name, output);
            } else {
                tpl.SetXslParam("mapCategory", name);
                xml.TransformToFile(tpl, output);
            }
            RecordMapPage(*this, ExtractFolderPath(pagePath) + ExtractFileName(output));
            if (name == "MAP")
                DrawIssueMap(output, stagedPage, depth + 1, position, step);
        }
        position += step;
        ReportProgress(position);
    }
    if (!views.empty())
        WriteReportSourceViews(facts.pagesWithIssues, ExtractFolderPath(stagedPage) + views + "/");
    ReportProgress(100);
}
