// The annotated source views written beside a saved report, so that the report's line and
// column links work in a browser without the program: one view file per page with issues, each
// with the page's source and its markers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CXmlDoc;

// The folder beside the report pages of the page name N that holds the views: N + ".views".
std::string GetReportViewsFolderName(const std::string& pageName);

// The ids of the pages with issues in a site XML document, in document order.
std::vector<int32_t> SelectPagesWithIssues(const CXmlDoc& siteXml);

// Writes, into folder (made here; ends in "/"), "<id>.view.htm" for each page id of the process
// web: the view with the page's plain model facts, its source and every issue's marker, its
// pictures taken from "../Report/", and no marker chosen (the address's "#err-l<line>c<column>"
// scrolls there). The source is the page's download (a check keeps the downloads of pages with
// issues), else, for a fetched page of the main site, a new download; a page without one gets a
// view of its markers alone. Each view is cut at the view's size budget. A view that cannot be
// written is a CWriteError naming it.
void WriteReportSourceViews(const std::vector<int32_t>& pageIds, const std::string& folder);
