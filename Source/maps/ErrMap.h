// CErrMap: the map kind of the issue dashboard (style kind -1). Its record is the map's record.
// Create has nothing to build: the dashboard is made whole when it is saved, one page per report
// category, by the report template "Dashboard.htm.xsl" from the site XML.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "maps/SiteMap.h"

class CErrMapStyle;

class CErrMap : public CSiteMap {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CErrMap").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CErrMap").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CErrMap").standalone;

    explicit CErrMap(std::unique_ptr<CErrMapStyle> style);
    // For reading: the style comes with the record.
    CErrMap() = default;
    static std::unique_ptr<CPersistentObj> CreateObject() { return std::make_unique<CErrMap>(); }

    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

    void Create() override {}
    // The base save (document, paths, thumbnails); with kSaveOutputPage the site XML beside the
    // page and one page per report category, and when the document is saved (neither temporary
    // nor an export) the source view of every page with issues in the folder "<N>.views"; with
    // kSaveCompanions the folder "Report" beside the pages with the report files and pictures.
    // The report is written into a stage beside the pages and moved into place whole after the
    // document was saved: errors of the template, the site XML, a transform, a view or the move
    // end the save, reach the caller and leave the previous report as it was; an error of the
    // issue map is reported and the remaining categories are still written.
    void Save(const std::string& path, uint32_t flags, int depth) override;
    bool FirstReservedFlag() const override { return true; }

private:
    // The site XML, the category pages and the views, into stagedPage's folder, for the report
    // whose page is pagePath.
    void WritePages(const std::string& pagePath, const std::string& stagedPage, uint32_t flags, int depth);
};

// Whether a dashboard save with flags writes the source views beside the pages: a save of the
// document with its pages that is neither temporary nor an export.
bool WritesSourceViews(uint32_t flags);

// The name of the dashboard template in the report templates folder.
inline constexpr const char* kDashboardTemplateName = "Dashboard.htm.xsl";

// Whether a category name can be part of a page's file name: not empty, not "." or "..", and
// without a slash, a backslash or a control byte.
bool IsCategoryFileName(std::string_view name);

// The dashboard's isometric issue map of the current check: a CSimErrMap whose tower style has
// Spacing 3, DropHeight 4 and showWhatsNew 0.
std::unique_ptr<CSiteMap> CreateIssueMap();

// Draws map (made by CreateIssueMap) into the issue-map page mapPage: the map's template becomes
// tplPath, the map is laid out and drawn, then saved with its page and picture at nesting level
// depth. The page is the template's header, the image map with one area per placed page, the
// picture's tag (mapPage with ".png") and the template's footer. A template that cannot be
// opened is the CTemplateError 0xE0019, one without a map marker 0xE0018; a page or picture that
// cannot be written is a CWriteError naming it, and the old file stays.
void WriteIssueMapPage(CSiteMap& map, const std::string& tplPath, const std::string& mapPage, int depth);
