// Which pages the maps of this process wrote, so that the web view can tell the program's own
// pages from a folder that only looks like one. A map that writes its own markup records its
// pages under its root map until that map is destroyed; a map whose page is a template's output
// (WritesOwnMarkup false) records its pages in a list of foreign pages, asked first. The paths
// are kept canonical (the folder resolved when it exists). Any thread.
#pragma once

#include <string>

class CSiteMap;

// Records the page at path as written by map (a sub-map records under its root map).
void RecordMapPage(const CSiteMap& map, const std::string& path);
// Forgets what the map recorded; its destructor calls it.
void ForgetMapPages(const CSiteMap& map);

// Whether the canonical path is a page the map (a root map) wrote while writing its own markup.
bool IsRecordedMapPage(const CSiteMap& map, const std::string& canonicalPath);
// Whether the canonical path is a page a template's map wrote (and no own map wrote it since).
bool IsForeignMapPage(const std::string& canonicalPath);
