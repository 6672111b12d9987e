// CDashboardWriter: the issue dashboard's pages of a check of any size in one pass over its site
// XML. The site XML is read a node at a time, never held whole: the dashboard template (compiled
// once) renders the rows of a few hundred pages at a time from a small document of those pages
// (on helper threads when the process may use more than one processor; the calling thread reads
// and writes everything, in order), and each category page from the site XML's head with the
// counts and groups the pass gathered. The rows of the page list and of the issue map's towers
// go straight into their pages; the issue rows, which the pages list grouped by class and rule,
// are kept aside (in memory up to a budget, beyond it in an unlinked temporary file) until their
// pages are written. Memory grows with the number of groups and the batches in flight, not with
// the check.
//
// The template declares the top-level parameter "mapPart"; what it is handed and what it writes
// for each part is described in the shipped Dashboard.htm.xsl.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/XmlDoc.h"
#include "foundation/XslTransform.h"

class CXmlOutput;
class CXmlReader;
struct SiteXmlFacts;

// Whether a dashboard template writes its pages from the one-pass writer's documents: it
// declares the top-level parameter "mapPart". Other templates get the whole site XML for each
// page.
bool IsOnePassDashboardTemplate(const CXmlDoc& tpl);

class CDashboardWriter {
public:
    // tpl: the dashboard template with the parameters of every page recorded (mapName,
    // mapExtension, mapActiveCategories, mapSourceViews, mapExport); the writer sets mapPart and
    // mapCategory. Compiles it (a CXslTransformError when it does not compile).
    explicit CDashboardWriter(CXmlDoc& tpl);
    ~CDashboardWriter();
    CDashboardWriter(const CDashboardWriter&) = delete;
    CDashboardWriter& operator=(const CDashboardWriter&) = delete;

    // The pass over the site XML at xmlPath that facts describe. The page list ("INV") and the
    // issue map's page ("MAP") are written as the pages come, to pathOf(category); views: the
    // report links to the source views of the pages with issues. Progress rises from
    // progressFrom to progressTo by the pages read.
    void ReadSite(const std::string& xmlPath, const SiteXmlFacts& facts, bool views,
                  const std::function<std::string(const std::string& category)>& pathOf, int progressFrom,
                  int progressTo);

    // Writes the page of a category (after ReadSite) to path; the page list and the issue map's
    // page are finished in the files ReadSite began. A page that cannot be written is a
    // CWriteError naming it.
    void WritePage(const std::string& category, const std::string& path);

private:
    struct IssueRow;
    struct Group;
    struct PageRows;
    struct Batch;
    class Renderer;
    class RowStore;
    struct ListPage;

    void ReadPage(CXmlReader& reader);
    void ReadIssue(CXmlReader& reader);
    void AddViewTargets(XmlNode issue);
    void OpenListPages();
    void OpenListPage(ListPage& page);
    void NewBatch();
    // Hands the batch to the renderer; writes the rendered batches it may hold no longer.
    void FlushBatch(bool last);
    void WriteRows(Batch& batch);
    void AddReport();
    const std::vector<XslPieces::Piece>& RenderPage(const std::string& category);

    CXmlDoc& m_tpl;
    CXslTransform m_program;
    std::function<std::string(const std::string&)> m_pathOf;
    struct {
        int from = 0;
        int to = 0;
        int64_t pages = 0;
    } m_progress;
    // The output of the last page rendered (its memory is reused).
    XslPieces m_pagePieces;

    // The site XML's head (sitemap with stats, classes and rules), and after the pass the report.
    CXmlDoc m_head;
    XmlNode m_headRoot;

    // The pages read since the last batch went to the renderer, side by side, with their issues.
    std::unique_ptr<Batch> m_batch;
    std::unique_ptr<Renderer> m_renderer;
    // Depths of the pages open around the reader (their elements not yet ended).
    std::vector<int> m_openPages;

    // The gathered counts.
    int64_t m_pages = 0;
    int64_t m_worst[6] = {};
    std::map<std::string, int64_t> m_issueCounts;
    std::unordered_map<std::string, size_t> m_groupIndex;
    std::vector<Group> m_groups;
    std::unique_ptr<RowStore> m_rows;

    // Pages with issues whose source views exist; empty without views.
    std::unordered_set<int32_t> m_viewPages;

    std::unique_ptr<ListPage> m_inventory;
    std::unique_ptr<ListPage> m_towers;
};
